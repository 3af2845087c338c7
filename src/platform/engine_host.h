// One speech engine on a thread of its own, so that the speech worker can give up on a call that hangs.
#pragma once

#include "platform/blocking_call_thread.h"
#include "platform/speech_engine.h"

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace tavrel {

// A call that did not finish within its limit, or was left because a stop was requested.
class EngineCallAbandoned : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A call that failed on the engine's thread, thrown again on the caller's from the failure's kind and text: no
// exception object is shared between the two threads.
class EngineCallFailed : public std::runtime_error {
public:
    EngineCallFailed(std::string kind, const std::string& text) : std::runtime_error(text), kind_(std::move(kind)) {}
    // The type of the failure on the engine's thread ("std::runtime_error"), or "unknown".
    const std::string& kind() const { return kind_; }

private:
    std::string kind_;
};

class EngineHost final {
public:
    EngineHost() = default;
    // Destroys the engine on its own thread; the thread ends as BlockingCallThread's do.
    ~EngineHost();
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;

    // Runs body(engine slot) on the engine's thread and waits for it; throws EngineCallFailed when the body
    // throws, and EngineCallAbandoned when it overruns the limit or a stop is requested meanwhile. After that the host is
    // given up: it takes no further calls.
    void call(std::function<void(std::unique_ptr<SpeechEngine>&)> body, std::chrono::milliseconds limit,
              const char* what, std::stop_token stop = {});

private:
    // The engine, used on the thread only; shared with the calls, which may outlive the host when abandoned.
    std::shared_ptr<std::unique_ptr<SpeechEngine>> engine_ = std::make_shared<std::unique_ptr<SpeechEngine>>();
    BlockingCallThread thread_;
    bool given_up_ = false;
};

} // namespace tavrel
