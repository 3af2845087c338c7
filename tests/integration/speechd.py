"""A speech-dispatcher that never answers: a Unix socket that takes every connection and says nothing, as a stuck
daemon does. Point the program at it with the environment of `env()`."""
import socket
import threading


class HungSpeechDispatcher:
    def __init__(self, path):
        self.path = path
        self.accepted = 0
        self._server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._server.bind(str(path))
        self._server.listen(64)
        self._connections = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                connection, _ = self._server.accept()
            except OSError:
                return
            self._connections.append(connection)
            self.accepted += 1

    def close(self):
        self._server.close()
        for connection in self._connections:
            connection.close()

    def env(self):
        return {"SPEECHD_ADDRESS": f"unix_socket:{self.path}"}
