// The queue of texts to be spoken.
#include "message_queue.h"

namespace tavrel {

void MessageQueue::put(std::string text, AlertTag alert) {
    {
        const std::lock_guard lock(mutex_);
        texts_.push_back({std::move(text), std::move(alert)});
        // Runs with mutex_ held, after the text is queued; a listener that called back into this
        // queue would lock the same non-recursive mutex twice.
        if (listener_)
            listener_();
    }
    available_.notify_one();
}

void MessageQueue::set_listener(std::function<void()> listener) {
    const std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

// The caller must hold mutex_ and have seen texts_ non-empty, since front() on an empty deque is
// undefined.
SpokenText MessageQueue::pop() {
    SpokenText text = std::move(texts_.front());
    texts_.pop_front();
    return text;
}

SpokenText MessageQueue::take() {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [this] { return !texts_.empty(); });
    return pop();
}

std::optional<SpokenText> MessageQueue::take_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (!available_.wait_for(lock, limit, [this] { return !texts_.empty(); }))
        return std::nullopt;
    return pop();
}

std::optional<SpokenText> MessageQueue::take(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // The wait returns the predicate's last value, so a text already queued is still handed out
    // after a stop request; nothing is returned only when the queue is empty.
    if (!available_.wait(lock, stop, [this] { return !texts_.empty(); }))
        return std::nullopt;
    return pop();
}

} // namespace tavrel
