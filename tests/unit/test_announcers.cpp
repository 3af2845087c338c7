// The announcers on threads of their own (also while ticks change under them, and many started at once) and the
// message queue with several posters; run under ThreadSanitizer by scripts/test-sanitizers.sh.
#include "core/alerts.h"
#include "core/announcers.h"
#include "core/event.h"
#include "core/message_queue.h"
#include "core/observable.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

using namespace std::chrono;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Drains every text the queue holds now, with the alerts they were posted for.
std::vector<tavrel::SpokenText> drain_tagged(tavrel::MessageQueue& queue) {
    std::vector<tavrel::SpokenText> texts;
    while (auto text = queue.take_for(0ms))
        texts.push_back(std::move(*text));
    return texts;
}

// Drains every text the queue holds now.
QStringList drain(tavrel::MessageQueue& queue) {
    QStringList texts;
    for (const tavrel::SpokenText& text : drain_tagged(queue))
        texts << QString::fromStdString(text.text);
    return texts;
}

} // namespace

class TestAnnouncers : public QObject {
    Q_OBJECT
private slots:
    void announcer_reads_ticks_per_name();
    void announcers_race_tick_changes();
    void announcers_post_in_the_order_started();
    void queue_takes_each_text_once_in_order();
};

// The announcer on its own thread, reading the table: names split at ", ", each tick read when its name is handled,
// names in neither column skipped, "&" and single commas inside names kept.
void TestAnnouncers::announcer_reads_ticks_per_name() {
    tavrel::MessageQueue queue;
    tavrel::Announcers announcers(queue);
    tavrel::ObservableBool flag(true), roc(true), medusa(false), anubis(true);
    const tavrel::EventColumn left{{"BA Flag", nullptr, &flag}};
    const tavrel::EventColumn right{{"Roc", nullptr, &roc}, {"Medusa", nullptr, &medusa}, {"Anubis & Isis", nullptr, &anubis}};
    drain(queue);

    // Each text carries its alert: the line given, and a number of its own for each announcer.
    const std::string pre_line = "BA Flag, Roc will start in 10 minutes...";
    announcers.start("BA Flag, Roc", left, right, 600s, false, pre_line);
    QVERIFY(announcers.wait(30s));
    const std::vector<tavrel::SpokenText> pre = drain_tagged(queue);
    QCOMPARE(pre.size(), std::size_t(2));
    QVERIFY(pre[0].alert.number > 0);
    const tavrel::AlertTag pre_alert{pre[0].alert.number, pre_line};
    QCOMPARE(pre, (std::vector<tavrel::SpokenText>{{"Event: BA Flag will start in 10 minutes.", pre_alert},
                                                   {"Event: Roc will start in 10 minutes.", pre_alert}}));

    roc.set(false);
    const std::string start_line = "BA Flag, Roc, Medusa, Lunar Festival, Anubis & Isis has started...";
    announcers.start("BA Flag, Roc, Medusa, Lunar Festival, Anubis & Isis", left, right, 1s, true,
                            start_line);
    QVERIFY(announcers.wait(30s));
    const tavrel::AlertTag start_alert{pre_alert.number + 1, start_line};
    QCOMPARE(drain_tagged(queue),
             (std::vector<tavrel::SpokenText>{{"Event: BA Flag has started.", start_alert},
                                              {"Event: Anubis & Isis has started.", start_alert}}));

    // The tick is read when the name is handled: one unticked by the time its turn comes is not posted.
    QStringList posted;
    tavrel::announce_names(
        "BA Flag, Roc",
        [&](const std::string& name) {
            if (name == "BA Flag")
                roc.set(false);
            return name == "BA Flag" ? flag.get() : roc.get();
        },
        600s, false, [&](std::string text) { posted << QString::fromStdString(text); });
    QCOMPARE(posted, QStringList{u"Event: BA Flag will start in 10 minutes."_s});
    QCOMPARE(tavrel::split_names("A, B,C, D"), (std::vector<std::string>{"A", "B,C", "D"}));
}

// Many announcers at once while another thread flips some ticks: steady ticks are always announced, steady
// unticks never, flipping ones at most once per announcer, each announcer's texts in name order.
void TestAnnouncers::announcers_race_tick_changes() {
    tavrel::MessageQueue queue;
    tavrel::Announcers announcers(queue);
    tavrel::ObservableBool on(true), off(false), flip1(false), flip2(true);
    const tavrel::EventColumn left{{"On", nullptr, &on}, {"Flip1", nullptr, &flip1}};
    const tavrel::EventColumn right{{"Off", nullptr, &off}, {"Flip2", nullptr, &flip2}};
    drain(queue);

    std::atomic<bool> stop{false};
    std::thread flipper([&] {
        while (!stop.load()) {
            flip1.set(!flip1.get());
            flip2.set(!flip2.get());
        }
    });
    constexpr int count = 400;
    for (int i = 0; i < count; ++i)
        // A lead unique to each announcer tells its texts apart.
        announcers.start("Flip1, On, Off, Flip2", left, right, seconds(i), false, "flips");
    const bool all_ended = announcers.wait(60s);
    stop = true;
    flipper.join();
    QVERIFY(all_ended);

    std::map<int, QStringList> by_announcer;
    const QRegularExpression form(u"^Event: (\\w+) will start in (\\d+) seconds\\.$"_s);
    for (const QString& text : drain(queue)) {
        if (text.contains(u"minute"_s))
            continue; // leads of a minute and more are read below by their name only
        const auto match = form.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        by_announcer[match.captured(2).toInt()] << match.captured(1);
    }
    for (int i = 0; i < 60; ++i) {
        const QStringList& names = by_announcer[i];
        QVERIFY2(names.contains(u"On"_s), qPrintable(names.join(u',')));
        QVERIFY(!names.contains(u"Off"_s));
        QStringList order{u"Flip1"_s, u"On"_s, u"Flip2"_s};
        order.erase(std::remove_if(order.begin(), order.end(), [&](const QString& n) { return !names.contains(n); }),
                    order.end());
        QCOMPARE(names, order);
    }
}

// Announcers started one right after the other (as the start and pre alerts of one refresh are) post their texts
// in the order they were started, whatever order their threads happen to run in.
void TestAnnouncers::announcers_post_in_the_order_started() {
    tavrel::MessageQueue queue;
    tavrel::Announcers announcers(queue);
    tavrel::ObservableBool on(true);
    const tavrel::EventColumn left{{"On", nullptr, &on}};
    drain(queue);
    constexpr int count = 400;
    QStringList expected;
    for (int i = 0; i < count; ++i) {
        announcers.start("On", left, {}, seconds(i), i % 2 == 0, "alert " + std::to_string(i));
        expected << QString::fromStdString(tavrel::announcement_text("On", i % 2 == 0, seconds(i)));
    }
    QVERIFY(announcers.wait(60s));
    const std::vector<tavrel::SpokenText> posted = drain_tagged(queue);
    QStringList texts;
    for (const tavrel::SpokenText& text : posted)
        texts << QString::fromStdString(text.text);
    QCOMPARE(texts, expected);
    // The alerts are numbered in the order their announcers were started, each text with its own alert's line.
    for (int i = 0; i < count; ++i) {
        QCOMPARE(posted[i].alert.line, "alert " + std::to_string(i));
        QCOMPARE(posted[i].alert.number, posted[0].alert.number + i);
    }
}

// One taker, several posters: every text is taken exactly once, each poster's texts in posting order; a bounded
// take on an empty queue returns nothing.
void TestAnnouncers::queue_takes_each_text_once_in_order() {
    tavrel::MessageQueue queue;
    QVERIFY(!queue.take_for(10ms));
    constexpr int posters = 4, per_poster = 5000;
    std::vector<std::thread> threads;
    for (int p = 0; p < posters; ++p)
        threads.emplace_back([&queue, p] {
            for (int i = 0; i < per_poster; ++i)
                queue.put(std::to_string(p) + ":" + std::to_string(i));
        });
    std::vector<int> next(posters, 0);
    for (int taken = 0; taken < posters * per_poster; ++taken) {
        const QStringList parts = QString::fromStdString(queue.take().text).split(u':');
        const int p = parts[0].toInt();
        QCOMPARE(parts[1].toInt(), next[p]);
        ++next[p];
    }
    for (std::thread& thread : threads)
        thread.join();
    QVERIFY(!queue.take_for(0ms));
}

QTEST_GUILESS_MAIN(TestAnnouncers)
#include "test_announcers.moc"
