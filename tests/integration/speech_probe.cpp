// Speaks the texts given on the command line through the speech worker with one system engine ("flite" or
// "speechd"), then ends: exit status 0 when every text was spoken, 1 when the worker reported a failure.
#include "core/message_queue.h"
#include "platform/speech_worker.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

std::atomic<int> spoken{0};

// The real engine, counting the texts it has finished speaking.
class Counting final : public tavrel::SpeechEngine {
public:
    explicit Counting(std::unique_ptr<tavrel::SpeechEngine> inner) : inner_(std::move(inner)) {}
    void set_volume(double fraction) override { inner_->set_volume(fraction); }
    std::vector<tavrel::EngineVoice> voices() override { return inner_->voices(); }
    void set_voice(const QString& id) override { inner_->set_voice(id); }
    void say(const QString& text) override {
        inner_->say(text);
        ++spoken;
    }

private:
    std::unique_ptr<tavrel::SpeechEngine> inner_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: speech_probe ENGINE TEXT...\n");
        return 2;
    }
    tavrel::SpeechWorkerSettings settings;
    for (tavrel::EngineChoice& choice : tavrel::system_engines())
        if (choice.label == args[1])
            settings.engines.push_back({choice.label, [create = choice.create]() -> std::unique_ptr<tavrel::SpeechEngine> {
                                            return std::make_unique<Counting>(create());
                                        }});
    std::atomic<bool> failed{false};
    const auto fail = [&](const QString& line) {
        std::fprintf(stderr, "%s\n", qPrintable(line));
        failed = true;
    };
    tavrel::SpeechWorker worker(std::move(settings), {{}, fail, fail, {}});
    worker.speak_with({}, 1.0);
    tavrel::MessageQueue queue;
    for (qsizetype i = 2; i < args.size(); ++i)
        queue.put(args[i].toStdString());
    const int texts = int(args.size()) - 2;
    std::fprintf(stderr, "speaking\n");
    {
        std::jthread thread([&](std::stop_token stop) { worker.run(stop, queue); });
        while (!failed.load() && spoken.load() < texts)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::fprintf(stderr, "done\n");
    std::fflush(stderr);
    std::_Exit(failed ? 1 : 0);
}
