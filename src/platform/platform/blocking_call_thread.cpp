// Threads for platform calls that can block for ever.
#include "blocking_call_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace tavrel {

struct BlockingCallThread::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> calls;
    bool closing = false;
    bool ended = false;
};

BlockingCallThread::BlockingCallThread() : shared_(std::make_shared<Shared>()) {
    thread_ = std::thread([shared = shared_] {
        for (;;) {
            std::function<void()> call;
            {
                std::unique_lock lock(shared->mutex);
                shared->changed.wait(lock, [&] { return !shared->calls.empty() || shared->closing; });
                if (shared->calls.empty())
                    break;
                call = std::move(shared->calls.front());
                shared->calls.pop_front();
            }
            call();
        }
        const std::lock_guard lock(shared->mutex);
        shared->ended = true;
        shared->changed.notify_all();
    });
}

BlockingCallThread::~BlockingCallThread() {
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
    // The thread is stuck inside a platform call (a session bus can take a connection and never answer), and
    // nothing can interrupt it there. It is let go: it holds its own share of the state and ends by itself should the call ever return.
    // This is the one place such a thread is given up.
    thread_.detach();
}

void BlockingCallThread::post(std::function<void()> call) {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->calls.push_back(std::move(call));
    }
    shared_->changed.notify_all();
}

} // namespace tavrel
