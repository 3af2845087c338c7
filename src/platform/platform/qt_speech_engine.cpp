// The system's text-to-speech engines through Qt TextToSpeech.
#include "platform/speech_engine.h"

#include <QEventLoop>
#include <QLocale>
#include <QTextToSpeech>
#include <QVoice>

#include <map>
#include <stdexcept>
#include <utility>

namespace tavrel {

namespace {

// The engine's own words for its failure; some give none (flite fails on some texts without a word, its reason
// still saying "initialization"), and then its kind of failure, and what it was doing, say what to check.
std::string failure_of(const QTextToSpeech& speech, bool speaking) {
    const QString text = speech.errorString().simplified();
    if (!text.isEmpty())
        return text.toStdString();
    switch (speech.errorReason()) {
    case QTextToSpeech::ErrorReason::Playback:
        return "the sound could not be played (no audio device or sound server?)";
    case QTextToSpeech::ErrorReason::Configuration:
        return "the engine refused its settings";
    case QTextToSpeech::ErrorReason::Input:
        return "the engine could not read the text";
    case QTextToSpeech::ErrorReason::Initialization:
        if (!speaking)
            return "the engine could not start";
        break;
    case QTextToSpeech::ErrorReason::NoError:
        break;
    }
    return speaking ? "the engine failed on this text without giving a reason"
                    : "the engine failed without giving a reason";
}

// Qt TextToSpeech with one named engine plugin.
class QtSpeechEngine final : public SpeechEngine {
public:
    explicit QtSpeechEngine(const QString& engine) : speech_(std::make_unique<QTextToSpeech>(engine)) {
        if (speech_->state() == QTextToSpeech::Error)
            throw std::runtime_error(failure_of(*speech_, false));
    }
    void set_volume(double fraction) override { speech_->setVolume(fraction); }
    std::vector<EngineVoice> voices() override {
        std::vector<EngineVoice> list;
        // Listing walks through every locale; the engine's own choice is put back afterwards, so that the
        // identifier "0" keeps the default voice rather than the last locale listed.
        const QLocale default_locale = speech_->locale();
        const QVoice default_voice = speech_->voice();
        const QList<QLocale> locales = speech_->availableLocales();
        for (const QLocale& locale : locales) {
            speech_->setLocale(locale);
            for (const QVoice& voice : speech_->availableVoices()) {
                all_.push_back({locale, voice});
                // QVoice has no identifier of its own: its place in this list, counted from 1, serves. The name is
                // copied rather than shared with the engine's own voice table, so that the table's memory can be
                // given back whole once the engine lets it go.
                const QString name = voice.name();
                list.push_back({QString(name.constData(), name.size()), QString::number(all_.size())});
            }
        }
        speech_->setLocale(default_locale);
        speech_->setVoice(default_voice);
        return list;
    }
    // The voices listed are needed only to pick one: they are let go afterwards (thousands with
    // speech-dispatcher), so an identifier is good for one call after voices().
    void set_voice(const QString& id) override {
        bool ok = false;
        const qsizetype index = id.toLongLong(&ok) - 1;
        if (ok && index >= 0 && index < qsizetype(all_.size())) {
            speech_->setLocale(all_[std::size_t(index)].first);
            speech_->setVoice(all_[std::size_t(index)].second);
        } // else "0": the engine's default voice
        std::vector<std::pair<QLocale, QVoice>>().swap(all_);
    }
    void say(const QString& text) override {
        QEventLoop loop;
        bool speaking = false;
        const auto connection = QObject::connect(speech_.get(), &QTextToSpeech::stateChanged, &loop,
                                                 [&](QTextToSpeech::State state) {
                                                     if (state == QTextToSpeech::Speaking)
                                                         speaking = true;
                                                     else if (state == QTextToSpeech::Error ||
                                                              (state == QTextToSpeech::Ready && speaking))
                                                         loop.quit();
                                                 });
        speech_->say(text);
        if (speech_->state() == QTextToSpeech::Speaking)
            speaking = true;
        if (speech_->state() != QTextToSpeech::Error && !(speaking && speech_->state() == QTextToSpeech::Ready))
            loop.exec(); // the worker's limit ends a wait that never ends
        QObject::disconnect(connection);
        if (speech_->state() == QTextToSpeech::Error)
            throw std::runtime_error(failure_of(*speech_, true));
    }

private:
    std::unique_ptr<QTextToSpeech> speech_;
    std::vector<std::pair<QLocale, QVoice>> all_;
};

} // namespace

QString voice_id_for(const std::vector<EngineVoice>& voices, const QString& name) {
    std::map<QString, QString> by_name;
    for (const EngineVoice& voice : voices)
        by_name.insert_or_assign(voice.name, voice.id);
    const auto found = by_name.find(name);
    return found != by_name.end() ? found->second : QStringLiteral("0");
}

std::unique_ptr<SpeechEngine> make_system_engine(const QString& name) {
    if (!QTextToSpeech::availableEngines().contains(name))
        throw std::runtime_error("the engine is not installed");
    return std::make_unique<QtSpeechEngine>(name);
}

} // namespace tavrel
