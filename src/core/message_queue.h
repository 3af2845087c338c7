// The unbounded first-in-first-out queue of texts to be spoken, safe to use from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace tavrel {

class MessageQueue final {
public:
    void put(std::string text);
    // Waits until a text is there and takes it.
    std::string take();
    // Takes the oldest text, waiting at most `limit` for one; nothing when none came.
    std::optional<std::string> take_for(std::chrono::milliseconds limit);
    // Waits until a text is there and takes it; nothing once a stop is requested.
    std::optional<std::string> take(std::stop_token stop);

private:
    std::string pop();

    mutable std::mutex mutex_;
    std::condition_variable_any available_;
    std::deque<std::string> texts_;
};

// The one queue between the announcers and the speech worker; created empty when the program loads.
inline MessageQueue message_queue;

} // namespace tavrel
