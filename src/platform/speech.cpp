// The system's text-to-speech voices, through Qt TextToSpeech: speech-dispatcher, or flite when it fails.
#include "speech.h"

#include "platform/memory.h"

#include <QTextToSpeech>

#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tavrel {

namespace {

// How long the interface thread waits for the engine to list its voices before start-up fails.
constexpr std::chrono::seconds listing_limit{30};

struct Listing {
    QStringList names;
    QString error;
};

// Every voice of every locale, in the engine's order; nothing when the engine fails.
std::optional<QStringList> list_engine(const QString& engine, QString& error) {
    // Created and used on this thread only. An engine that failed is left alive, since stopping a stuck engine
    // can block; one that has listed its voices is answering, and is let go with its copy of the voices.
    auto* speech = new QTextToSpeech(engine);
    if (speech->state() == QTextToSpeech::Error) {
        error += engine + QStringLiteral(": ") + speech->errorString() + QStringLiteral("; ");
        return std::nullopt;
    }
    // The names are copied, not shared with the engine's own voice table: made while that table still lives,
    // the copies lie together, so the table's memory can be given back whole once the engine is gone.
    QStringList names;
    const QList<QLocale> locales = speech->availableLocales();
    for (const QLocale& locale : locales) {
        speech->setLocale(locale);
        for (const QVoice& voice : speech->availableVoices()) {
            const QString name = voice.name();
            names << QString(name.constData(), name.size());
        }
    }
    delete speech;
    return names;
}

Listing list_voices() {
    Listing listing;
    const QStringList engines = QTextToSpeech::availableEngines();
    for (const QString& engine : {QStringLiteral("speechd"), QStringLiteral("flite")}) {
        if (!engines.contains(engine))
            continue;
        if (auto names = list_engine(engine, listing.error)) {
            release_free_memory();
            listing.names = std::move(*names);
            listing.error.clear();
            return listing;
        }
    }
    if (listing.error.isEmpty())
        listing.error = QStringLiteral("no text-to-speech engine is installed");
    return listing;
}

class EngineVoices final : public VoiceList {
public:
    void start() {
        const std::lock_guard lock(mutex_);
        if (listing_.valid())
            return;
        std::packaged_task<Listing()> task(list_voices);
        listing_ = task.get_future().share();
        std::thread(std::move(task)).detach();
    }

    QStringList voice_names() override {
        start();
        if (listing_.wait_for(listing_limit) != std::future_status::ready)
            throw std::runtime_error("the text-to-speech engine did not list its voices within " +
                                     std::to_string(listing_limit.count()) + " seconds");
        const Listing& listing = listing_.get();
        if (!listing.error.isEmpty())
            throw std::runtime_error("the text-to-speech engine cannot list its voices: " +
                                     listing.error.toStdString());
        return listing.names;
    }

private:
    std::mutex mutex_;
    std::shared_future<Listing> listing_;
};

EngineVoices real_list;
VoiceList* current = nullptr;

} // namespace

VoiceList& voice_list() { return current ? *current : real_list; }

void set_voice_list(VoiceList* list) { current = list; }

void start_listing_voices() { real_list.start(); }

} // namespace tavrel
