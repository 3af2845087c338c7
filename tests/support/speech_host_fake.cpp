// A speech host with a scripted engine, for tests of the speech worker with real child processes: the real host
// side of the line protocol (serve_speech_host) over an engine that crashes, aborts, hangs, stops itself, fails or
// talks nonsense where the script says. Each host appends what it did to a journal file shared by all hosts of a
// test, which also counts the texts across them.
//
//   speech_host_fake JOURNAL [voices=A|B] [start=ok|fail|crash|hang|exit] [on-N=crash|abort|hang|stop|error|exit|
//                    garbage|long] ...
//
// "on-N" acts on the N-th text handed to any host of the journal, counted from 1; other texts take 50 ms to say.
#include "platform/speech_host_serve.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <thread>

namespace {

QString journal_path;
std::map<QString, QString> script;

void note(const QString& line) {
    QFile file(journal_path);
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write((line + QLatin1Char('\n')).toUtf8());
}

int texts_so_far() {
    QFile file(journal_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    int count = 0;
    while (!file.atEnd())
        if (file.readLine().startsWith("say "))
            ++count;
    return count;
}

[[noreturn]] void hang() {
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours{1});
}

void act(const QString& what) {
    if (what == QLatin1String("crash")) {
        // The default action, so that a sanitizer's handler does not turn the crash into an exit with a report.
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
    }
    else if (what == QLatin1String("abort"))
        std::abort();
    else if (what == QLatin1String("hang"))
        hang();
    else if (what == QLatin1String("stop"))
        std::raise(SIGSTOP);
    else if (what == QLatin1String("exit"))
        std::_Exit(3);
    else if (what == QLatin1String("fail") || what == QLatin1String("error"))
        throw std::runtime_error("scripted failure");
    else if (what == QLatin1String("garbage"))
        std::fputs("BOGUS line\n", stdout), std::fflush(stdout);
    else if (what == QLatin1String("long"))
        std::fputs(std::string(70'000, 'x').c_str(), stdout), std::fflush(stdout);
}

class ScriptedEngine final : public tavrel::SpeechEngine {
public:
    void set_volume(double fraction) override { volume_ = fraction; }
    std::vector<tavrel::EngineVoice> voices() override {
        std::vector<tavrel::EngineVoice> list;
        int id = 0;
        for (const QString& name : script[QStringLiteral("voices")].split(QLatin1Char('|'), Qt::SkipEmptyParts))
            list.push_back({name, QString::number(++id)});
        return list;
    }
    void set_voice(const QString& id) override {
        note(QStringLiteral("voice ") + id + QLatin1Char(' ') + QString::number(volume_));
    }
    void say(const QString& text) override {
        const int number = texts_so_far() + 1;
        note(QStringLiteral("say ") + text);
        act(script[QStringLiteral("on-%1").arg(number)]);
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        note(QStringLiteral("said ") + text);
    }

private:
    double volume_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    journal_path = args.value(1);
    script[QStringLiteral("voices")] = QStringLiteral("Alex|Bea");
    for (const QString& arg : args.mid(2))
        script[arg.section(QLatin1Char('='), 0, 0)] = arg.section(QLatin1Char('='), 1);
    note(QStringLiteral("pid %1").arg(QCoreApplication::applicationPid()));
    tavrel::serve_speech_host([]() -> std::unique_ptr<tavrel::SpeechEngine> {
        act(script[QStringLiteral("start")]);
        return std::make_unique<ScriptedEngine>();
    });
}
