// The speech host: the program started again as a child process that owns one text-to-speech engine, so that an
// engine that crashes, aborts or hangs takes only this process with it. It speaks the line protocol of
// core/speech_protocol.h over its standard input and output.
#pragma once

#include "platform/speech_engine.h"

#include <functional>
#include <memory>

namespace tavrel {

// The argument that starts the program as a speech host, followed by the engine's name ("speechd", "flite").
inline constexpr const char* speech_host_argument = "--speech-host";

// The host's body, given the engine to create: creates it and lists its voices, then sets the voice and volume and
// speaks texts as told, until its standard input ends. Needs a QCoreApplication. Never returns: the process ends
// without destroying an engine that failed (some crash when destroyed after a failure).
[[noreturn]] void serve_speech_host(const std::function<std::unique_ptr<SpeechEngine>()>& create);

// The program's speech host for one of the system's engines, by name; for the program's entry to call when started
// with speech_host_argument. Never returns.
[[noreturn]] void run_speech_host(int argc, char** argv);

} // namespace tavrel
