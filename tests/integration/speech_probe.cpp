// Speaks the texts given on the command line through the speech worker with one system engine ("flite" or
// "speechd"), each host a child process (this program started again as a speech host), then ends. Prints
// "said: TEXT" for each text spoken and "unspoken: TEXT" for each one no host could say, and the worker's reports
// on standard error. Exit status 0 when every text was spoken, 1 when some were not.
#include "core/message_queue.h"
#include "platform/speech_host_serve.h"
#include "platform/speech_worker.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], tavrel::speech_host_argument) == 0)
        tavrel::run_speech_host(argc, argv);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: speech_probe ENGINE TEXT...\n");
        return 2;
    }
    const QString engine = args[1];
    const QStringList texts = args.mid(2);
    qsizetype handled = 0;
    int unspoken = 0;
    const auto done_one = [&](const char* how, const QString& text) {
        std::printf("%s: %s\n", how, qPrintable(text));
        std::fflush(stdout);
        if (++handled == texts.size())
            QCoreApplication::exit(unspoken > 0 ? 1 : 0);
    };

    tavrel::SpeechWorkerSettings settings;
    qsizetype next_said = 0; // texts are spoken in order: the n-th "said" is the n-th text not given up
    settings.engines.push_back({engine, [&](tavrel::SpeechHostEvents events) {
                                    events.said = [&, said = events.said] {
                                        said();
                                        done_one("said", texts.value(next_said++));
                                    };
                                    return tavrel::start_process_host(QCoreApplication::applicationFilePath(),
                                                                      {QString::fromLatin1(tavrel::speech_host_argument),
                                                                       engine},
                                                                      std::move(events));
                                }});
    tavrel::MessageQueue queue;
    tavrel::SpeechWorker worker(std::move(settings), queue);
    QObject::connect(&worker, &tavrel::Speech::reported,
                     [](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); });
    QObject::connect(&worker, &tavrel::Speech::listing_failed, [](const QString& why) {
        std::fprintf(stderr, "no voices: %s\n", qPrintable(why));
        QCoreApplication::exit(1);
    });
    QObject::connect(&worker, &tavrel::Speech::alert_unspoken, [&](const QString& line) {
        ++unspoken;
        ++next_said;
        done_one("unspoken", line);
    });
    // Each text is an alert of its own, so that each one not spoken is reported.
    for (qsizetype i = 0; i < texts.size(); ++i)
        queue.put(texts[i].toStdString(), {std::uint64_t(i + 1), texts[i].toStdString()});
    worker.start_speaking({}, 100);
    std::fprintf(stderr, "speaking\n");
    const int status = QCoreApplication::exec();
    std::fprintf(stderr, "done\n");
    return status;
}
