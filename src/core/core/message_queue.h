// The unbounded first-in-first-out queue of texts to be spoken, safe to use from any thread. Each text carries
// the alert it was posted for, so that whoever speaks it can say which alert went unspoken.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace tavrel {

// The alert a text belongs to: its number, counted from 1 in the order the alerts were made (0: no alert), and its
// activity line without the time stamp. The texts of one alert share it.
struct AlertTag {
    std::uint64_t number = 0;
    std::string line;
    friend bool operator==(const AlertTag&, const AlertTag&) = default;
};

struct SpokenText {
    std::string text;
    AlertTag alert;
    friend bool operator==(const SpokenText&, const SpokenText&) = default;
};

class MessageQueue final {
public:
    void put(std::string text, AlertTag alert = {});
    // Waits until a text is there and takes it.
    SpokenText take();
    // Takes the oldest text, waiting at most `limit` for one; nothing when none came.
    std::optional<SpokenText> take_for(std::chrono::milliseconds limit);
    // Waits until a text is there and takes it; nothing once a stop is requested.
    std::optional<SpokenText> take(std::stop_token stop);
    // Called after each put, on the posting thread, with the queue locked: it must only pass the news on (a taker
    // on another thread takes the text later). Setting another, or none, waits for a call under way to end, so
    // that once this returns the one before is never called again.
    void set_listener(std::function<void()> listener);

private:
    SpokenText pop();

    mutable std::mutex mutex_;
    std::condition_variable_any available_;
    std::deque<SpokenText> texts_;
    std::function<void()> listener_;
};

// The one queue between the announcers and the speech worker; created empty when the program loads.
inline MessageQueue message_queue;

} // namespace tavrel
