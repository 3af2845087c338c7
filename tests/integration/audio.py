"""A private PulseAudio for one case, recording exactly what is played, with the wall-clock instant of each sample.

The server's only sink is a pipe sink that writes what it plays into a FIFO in real time (22050 Hz, 16-bit mono,
`use_system_clock_for_timing`), silence included. A thread here reads the FIFO as it fills and stamps every read
with the wall clock, so a sample's place in the recording gives the instant it was played, to within one block of
the sink (about 0.1 s). Another thread follows which processes hold playback streams (`pactl list sink-inputs`),
which tells whose audio reached the sink.
"""
import array
import os
import signal
import threading
import time
from pathlib import Path

from processes import poll_until, run

RATE = 22050
BYTES_PER_SECOND = RATE * 2
AUDIBLE = 1000  # a sample whose magnitude reaches this (-30 dB of full scale) counts as sound
BLOCK = RATE // 100  # 10 ms: the unit in which sound is looked for
GAP = 0.25  # seconds of quiet that separate two stretches of sound


class AudioServer:
    """Started with `start()` inside a case (its processes belong to the case's group), stopped with `stop()`."""

    def __init__(self, case):
        self.case = case
        self.fifo = case.dir / "run" / "out.fifo"
        self.proc = None
        self.started_at = None  # wall clock when the recording began
        self._data = bytearray()
        self._reads = []  # (bytes recorded after this read, wall clock of the read)
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._reader = None
        self._watcher = None
        self.stream_owners = {}  # process binary name -> wall clock when its playback stream was first seen

    def start(self):
        self._start_server()
        self._watcher = threading.Thread(target=self._watch_streams, daemon=True)
        self._watcher.start()

    def restart(self):
        """Kills the server as a crash would and starts a new one on the same socket; the recording goes on."""
        self.proc.signal(signal.SIGKILL)
        self.proc.wait(30)
        self._reader.join(timeout=30)
        self._start_server()

    def _start_server(self):
        self.proc = self.case.spawn("pulseaudio", [
            "pulseaudio", "--daemonize=no", "--system=false", "--exit-idle-time=-1", "--disallow-exit", "-n",
            "--log-target=stderr", "--load=module-native-protocol-unix",
            f"--load=module-pipe-sink sink_name=out file={self.fifo} format=s16le rate={RATE} channels=1 "
            "use_system_clock_for_timing=yes"])
        poll_until(lambda: self.proc.poll() is not None or (
            self.fifo.exists() and run(["pactl", "info"], env=self.case.env(), timeout=30).returncode == 0),
            60, interval=0.1, what="PulseAudio")
        if self.proc.poll() is not None:
            raise RuntimeError(f"pulseaudio ended: {self.proc.stderr()}")
        run(["pactl", "set-default-sink", "out"], env=self.case.env(), check=True)
        fd = os.open(self.fifo, os.O_RDONLY)
        if self.started_at is None:
            self.started_at = time.time()
        self._reader = threading.Thread(target=self._read, args=(fd,), daemon=True)
        self._reader.start()

    def _read(self, fd):
        try:
            while not self._stop.is_set():
                chunk = os.read(fd, 1 << 16)
                if not chunk:
                    break
                now = time.time()
                with self._lock:
                    self._data += chunk
                    self._reads.append((len(self._data), now))
        finally:
            os.close(fd)

    def _watch_streams(self):
        while not self._stop.is_set():
            out = run(["pactl", "list", "sink-inputs"], env=self.case.env(), timeout=10).stdout.decode(errors="replace")
            now = time.time()
            for line in out.splitlines():
                key, _, value = line.strip().partition(" = ")
                if key == "application.process.binary":
                    self.stream_owners.setdefault(value.strip('"'), now)
            self._stop.wait(0.2)

    def stop(self):
        self._stop.set()
        for thread in (self._reader, self._watcher):
            if thread is not None:
                thread.join(timeout=10)

    # -- the recording -------------------------------------------------------------------------------------------

    def recorded_until(self):
        """Wall clock of the last sample recorded so far (0 before any)."""
        with self._lock:
            return self._reads[-1][1] if self._reads else 0.0

    def _instant(self, byte_offset, reads):
        """Wall clock at which the sample at `byte_offset` was played: the read that brought it, less the bytes
        that followed it in that read."""
        for end, at in reads:
            if end > byte_offset:
                return at - (end - byte_offset) / BYTES_PER_SECOND
        return reads[-1][1] if reads else 0.0

    def stretches(self, since=0.0):
        """[(first instant, last instant, peak magnitude)] of the stretches of sound played from `since` (wall
        clock) on, stretches closer than GAP merged."""
        data, reads, first = self._since(since)
        samples = array.array("h")
        samples.frombytes(data[first:len(data) // 2 * 2])
        found = []
        for start in range(0, len(samples), BLOCK):
            peak = max(abs(s) for s in samples[start:start + BLOCK])
            if peak < AUDIBLE:
                continue
            at = self._instant(first + start * 2, reads)
            end = self._instant(first + min(start + BLOCK, len(samples)) * 2, reads)
            if end < since:
                continue
            if found and at - found[-1][1] <= GAP:
                found[-1] = (found[-1][0], end, max(found[-1][2], peak))
            else:
                found.append((at, end, peak))
        return found

    def peak(self, since=0.0):
        """The largest sample magnitude played from `since` (wall clock) on."""
        data, _, first = self._since(since)
        samples = array.array("h")
        samples.frombytes(data[first:len(data) // 2 * 2])
        return max((abs(s) for s in samples), default=0)

    def _since(self, since):
        """The recording, its reads, and the (even) byte offset of the first read that ended at `since` or later:
        the samples played before it need not be looked at."""
        with self._lock:
            data = bytes(self._data)
            reads = list(self._reads)
        first = 0
        for end, at in reads:
            if at >= since:
                break
            first = end
        return data, reads, first // 2 * 2

    def save(self, path):
        """Writes the recording as raw s16le mono at RATE (for sox)."""
        with self._lock:
            Path(path).write_bytes(bytes(self._data))
        return path
