// A speech engine on a thread of its own: calls are handed to that thread and waited for with a limit.
#include "engine_host.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

namespace tavrel {

namespace {

// How long the end of a host waits for its engine to be destroyed before giving the thread up.
constexpr std::chrono::seconds end_limit{5};

} // namespace

struct EngineHost::Shared {
    std::mutex mutex;
    std::condition_variable_any changed;
    std::deque<std::function<void()>> tasks;
    bool closing = false;
    bool ended = false;
    std::unique_ptr<SpeechEngine> engine;

    void post(std::function<void()> task) {
        {
            const std::lock_guard lock(mutex);
            tasks.push_back(std::move(task));
        }
        changed.notify_all();
    }
};

EngineHost::EngineHost() : shared_(std::make_shared<Shared>()) {
    thread_ = std::thread([shared = shared_] {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(shared->mutex);
                shared->changed.wait(lock, [&] { return !shared->tasks.empty() || shared->closing; });
                if (shared->tasks.empty())
                    break;
                task = std::move(shared->tasks.front());
                shared->tasks.pop_front();
            }
            task();
        }
        const std::lock_guard lock(shared->mutex);
        shared->ended = true;
        shared->changed.notify_all();
    });
}

EngineHost::~EngineHost() {
    // The engine is destroyed on its own thread, after any call still running there.
    shared_->post([shared = shared_] { shared->engine.reset(); });
    bool ended = false;
    {
        std::unique_lock lock(shared_->mutex);
        shared_->closing = true;
        shared_->changed.notify_all();
        if (!given_up_)
            ended = shared_->changed.wait_for(lock, end_limit, [this] { return shared_->ended; });
    }
    if (ended) {
        thread_.join();
        return;
    }
    // The engine hangs inside a call or its own destruction (speech-dispatcher can block for ever in its
    // constructor, in speaking or in stopping), and nothing can interrupt it there. Its thread is let go: it
    // holds its own share of the state and ends by itself should the call ever return.
    thread_.detach();
}

void EngineHost::call(std::function<void(std::unique_ptr<SpeechEngine>&)> body, std::chrono::milliseconds limit,
                      const char* what, std::stop_token stop) {
    if (given_up_)
        throw EngineCallAbandoned("the engine no longer answers");
    struct Result {
        bool done = false;
        std::exception_ptr failure;
    };
    auto result = std::make_shared<Result>();
    // Everything the call needs is its own: an abandoned call may return after the caller has gone.
    shared_->post([shared = shared_, result, body = std::move(body)] {
        std::exception_ptr failure;
        try {
            body(shared->engine);
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard lock(shared->mutex);
        result->done = true;
        result->failure = failure;
        shared->changed.notify_all();
    });
    std::unique_lock lock(shared_->mutex);
    if (!shared_->changed.wait_for(lock, stop, limit, [&] { return result->done; })) {
        given_up_ = true;
        if (stop.stop_requested())
            throw EngineCallAbandoned(std::string(what) + " was left unfinished at the end");
        throw EngineCallAbandoned(std::string(what) + " did not finish within " +
                                  std::to_string(limit.count() / 1000) + " s");
    }
    if (result->failure)
        std::rethrow_exception(result->failure);
}

} // namespace tavrel
