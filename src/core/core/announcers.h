// The announcers: one short-lived thread per alert, each reading the tick states and posting its alert's texts to a
// message queue, counted so that the end of the process can wait for them, numbered in the order they are started,
// and posting in that order.
#pragma once

#include "alerts.h"
#include "message_queue.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <string>

namespace tavrel {

class Announcers final {
public:
    explicit Announcers(MessageQueue& queue) : queue_(queue) {}
    // Waits for the announcers still running: they use this object.
    ~Announcers();
    Announcers(const Announcers&) = delete;
    Announcers& operator=(const Announcers&) = delete;

    // Runs announce_event on a thread of its own and returns at once; the thread is counted until it ends. The
    // alert is numbered here, and its texts carry that number and `alert_line` (the activity line without its
    // stamp). Each announcer posts only after the one started before it has posted.
    void start(std::string first_names, EventColumn event_data_left, EventColumn event_data_right,
               Duration pre_announce_time, bool mode, std::string alert_line);
    // Waits until no announcer runs, at most `limit`; true when none runs.
    bool wait(std::chrono::milliseconds limit);

private:
    void ended();

    MessageQueue& queue_;
    std::mutex mutex_;
    std::condition_variable ended_;
    int running_ = 0;
    // The number of the alert whose announcer was started last.
    std::uint64_t last_number_ = 0;
    // Ready once the announcer started last has posted its texts (or has ended without posting); none at first.
    std::shared_future<void> last_posted_;
};

// The program's announcers, posting to message_queue; made when the program loads, as the queue is.
inline Announcers announcers{message_queue};

} // namespace tavrel
