// A thread of its own for platform calls that can block for ever (the first connection to the desktop's session
// bus): whoever hands it a call never waits past a limit of its own, and a thread still
// blocked when its owner goes is given up rather than waited for.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace tavrel {

class BlockingCallThread final {
public:
    BlockingCallThread();
    // Lets the thread run what was handed to it and end, and joins it; waits for that at most `end_limit`, and not
    // at all once given up. A thread still busy then is given up (see the source).
    ~BlockingCallThread();
    BlockingCallThread(const BlockingCallThread&) = delete;
    BlockingCallThread& operator=(const BlockingCallThread&) = delete;

    // Runs the call on the thread, after those handed over before it; returns at once.
    void post(std::function<void()> call);
    // Its owner no longer waits for the thread: a call on it overran its limit.
    void give_up() { given_up_ = true; }

    static constexpr std::chrono::seconds end_limit{5};

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    bool given_up_ = false;
};

} // namespace tavrel
