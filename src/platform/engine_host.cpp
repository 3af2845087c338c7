// A speech engine on a thread of its own: calls are handed to that thread and waited for with a limit.
#include "engine_host.h"

#include "platform/failure_description.h"

#include <condition_variable>
#include <mutex>
#include <optional>

namespace tavrel {

EngineHost::~EngineHost() {
    // The engine is destroyed on its own thread, after any call still running there.
    thread_.post([engine = engine_] { engine->reset(); });
}

void EngineHost::call(std::function<void(std::unique_ptr<SpeechEngine>&)> body, std::chrono::milliseconds limit,
                      const char* what, std::stop_token stop) {
    if (given_up_)
        throw EngineCallAbandoned("the engine no longer answers");
    // A failure comes back as plain values: the exception object stays on the thread that threw it, where it is
    // also destroyed.
    struct Failure {
        std::string kind;
        std::string text;
    };
    struct Result {
        std::mutex mutex;
        std::condition_variable_any done_changed;
        bool done = false;
        std::optional<Failure> failure;
    };
    auto result = std::make_shared<Result>();
    // Everything the call needs is its own: an abandoned call may return after the caller has gone.
    thread_.post([engine = engine_, result, body = std::move(body)] {
        std::optional<Failure> failure;
        try {
            body(*engine);
        } catch (const std::exception& error) {
            failure = Failure{readable_type_name(typeid(error)), error.what()};
        } catch (...) {
            failure = Failure{"unknown", "a failure of unknown kind"};
        }
        const std::lock_guard lock(result->mutex);
        result->done = true;
        result->failure = std::move(failure);
        result->done_changed.notify_all();
    });
    std::unique_lock lock(result->mutex);
    if (!result->done_changed.wait_for(lock, stop, limit, [&] { return result->done; })) {
        given_up_ = true;
        thread_.give_up();
        if (stop.stop_requested())
            throw EngineCallAbandoned(std::string(what) + " was left unfinished at the end");
        throw EngineCallAbandoned(std::string(what) + " did not finish within " +
                                  std::to_string(limit.count() / 1000) + " s");
    }
    if (result->failure)
        throw EngineCallFailed(result->failure->kind, result->failure->text);
}

} // namespace tavrel
