// A speech engine on a thread of its own: calls are handed to that thread and waited for with a limit.
#include "engine_host.h"

#include <condition_variable>
#include <exception>
#include <mutex>

namespace tavrel {

EngineHost::~EngineHost() {
    // The engine is destroyed on its own thread, after any call still running there.
    thread_.post([engine = engine_] { engine->reset(); });
}

void EngineHost::call(std::function<void(std::unique_ptr<SpeechEngine>&)> body, std::chrono::milliseconds limit,
                      const char* what, std::stop_token stop) {
    if (given_up_)
        throw EngineCallAbandoned("the engine no longer answers");
    struct Result {
        std::mutex mutex;
        std::condition_variable_any done_changed;
        bool done = false;
        std::exception_ptr failure;
    };
    auto result = std::make_shared<Result>();
    // Everything the call needs is its own: an abandoned call may return after the caller has gone.
    thread_.post([engine = engine_, result, body = std::move(body)] {
        std::exception_ptr failure;
        try {
            body(*engine);
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard lock(result->mutex);
        result->done = true;
        result->failure = failure;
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
        std::rethrow_exception(result->failure);
}

} // namespace tavrel
