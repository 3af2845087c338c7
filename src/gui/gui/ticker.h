// The once-a-second ticker: one precise timer, re-armed for the next whole second of the clock, that runs every
// per-second refresh in the order they were added.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

namespace tavrel {

class SecondTicker final : public QObject {
public:
    explicit SecondTicker(QObject* parent = nullptr);

    // Runs `refresh` at every whole second from the next one on, after the refreshes added before it. A refresh
    // that fails is reported on standard error; the others run, and so does the next second.
    void add(const char* what, std::function<void()> refresh);

private:
    void arm();
    void tick();

    struct Refresh {
        const char* what;
        std::function<void()> run;
    };
    QTimer timer_;
    std::vector<Refresh> refreshes_;
};

// Milliseconds from now until a few milliseconds past the next whole second of the clock.
int ms_until_next_second();

} // namespace tavrel
