// The announcer threads.
#include "announcers.h"

#include <thread>
#include <utility>

namespace tavrel {

Announcers::~Announcers() {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return running_ == 0; });
}

void Announcers::ended() {
    // The waiter is woken under the lock: once a waiter sees no announcer running, none touches this object any
    // more.
    const std::lock_guard lock(mutex_);
    --running_;
    ended_.notify_all();
}

void Announcers::start(std::string first_names, EventColumn event_data_left, EventColumn event_data_right,
                       Duration pre_announce_time, bool mode, std::string alert_line) {
    // Each announcer posts only after the one started before it has posted, so that texts reach the queue in
    // the order of the alerts: the start text of a refresh before its pre text. Posting never waits, so the
    // wait is short; a promise dropped unfulfilled (a thread that could not start) releases the next one too.
    std::promise<void> posted;
    std::shared_future<void> previous;
    AlertTag alert{0, std::move(alert_line)};
    {
        const std::lock_guard lock(mutex_);
        ++running_;
        alert.number = ++last_number_;
        previous = std::exchange(last_posted_, posted.get_future().share());
    }
    // Counted rather than joined, so that the end of the process can wait for them with a limit. The count drops
    // as the thread's last act.
    struct Ended {
        Announcers* owner;
        ~Ended() { owner->ended(); }
    };
    try {
        std::thread([this, names = std::move(first_names), left = std::move(event_data_left),
                     right = std::move(event_data_right), pre_announce_time, mode, alert = std::move(alert),
                     previous = std::move(previous), posted = std::move(posted)]() mutable {
            const Ended ended{this};
            // The announcer's data is released before it counts itself out.
            const std::string own_names = std::move(names);
            const EventColumn own_left = std::move(left);
            const EventColumn own_right = std::move(right);
            const AlertTag own_alert = std::move(alert);
            std::promise<void> own_posted = std::move(posted);
            if (previous.valid())
                previous.wait();
            previous = {};
            try {
                announce_event(own_names, own_left, own_right, pre_announce_time, mode, own_alert, queue_);
            } catch (...) {
                // A failing announcer ends alone; the texts it posted stay posted.
            }
            own_posted.set_value();
        }).detach();
    } catch (...) {
        const Ended not_started{this};
        throw;
    }
}

bool Announcers::wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, limit, [this] { return running_ == 0; });
}

} // namespace tavrel
