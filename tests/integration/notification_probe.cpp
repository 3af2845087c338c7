// Sends one notification through the desktop's notification service and waits for the outcome: prints
// "unavailable: {why}" when the service fails (status 0), "sent" when it took the notification without failing
// within the answer limit and a second more (status 0), then the process's resident memory at that moment
// ("rss: {kB} kB", from /proc) and how many 100 ms ticks of a timer on the same thread passed meanwhile. Status 2
// on wrong use.
#include "platform/desktop_notifier.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// VmRSS of /proc/self/status, as written there ("11600 kB"), or "unknown".
QByteArray resident_memory() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed();
    return "unknown";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fprintf(stderr, "usage: notification_probe BODY\n");
        return 2;
    }
    auto notifier =
        tavrel::make_desktop_notifier(QStringLiteral("Tavrel Events"), QStringLiteral("net.example.tavrel_events"));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(100);
    QObject::connect(notifier.get(), &tavrel::Notifier::unavailable, [&](const QString& why) {
        std::printf("unavailable: %s\nrss: %s\nticks: %d\n", qUtf8Printable(why), resident_memory().constData(), ticks);
        app.quit();
    });
    QTimer::singleShot(tavrel::notification_answer_limit + std::chrono::seconds{1}, [&] {
        std::printf("sent\nrss: %s\nticks: %d\n", resident_memory().constData(), ticks);
        app.quit();
    });
    notifier->notify(QStringLiteral("Tavrel Events"), app.arguments().at(1));
    app.exec();
    // The notifier goes first (a thread still waiting for the bus is left behind); then the process ends at once,
    // as the program does, without waiting for that thread.
    notifier.reset();
    std::fflush(stdout);
    std::_Exit(0);
}
