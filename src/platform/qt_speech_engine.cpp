// The system's text-to-speech engines through Qt TextToSpeech.
#include "platform/speech_engine.h"

#include <QEventLoop>
#include <QLocale>
#include <QTextToSpeech>
#include <QVoice>

#include <stdexcept>
#include <utility>

namespace tavrel {

namespace {

// Qt TextToSpeech with one named engine plugin.
class QtSpeechEngine final : public SpeechEngine {
public:
    explicit QtSpeechEngine(const QString& engine) : speech_(std::make_unique<QTextToSpeech>(engine)) {
        if (speech_->state() == QTextToSpeech::Error)
            throw std::runtime_error(speech_->errorString().toStdString());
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
            throw std::runtime_error(speech_->errorString().toStdString());
    }

private:
    std::unique_ptr<QTextToSpeech> speech_;
    std::vector<std::pair<QLocale, QVoice>> all_;
};

} // namespace

std::vector<EngineChoice> system_engines() {
    std::vector<EngineChoice> engines;
    for (const QString& name : {QStringLiteral("speechd"), QStringLiteral("flite")})
        engines.push_back({name, [name]() -> std::unique_ptr<SpeechEngine> {
                               if (!QTextToSpeech::availableEngines().contains(name))
                                   throw std::runtime_error("the engine is not installed");
                               return std::make_unique<QtSpeechEngine>(name);
                           }});
    return engines;
}

} // namespace tavrel
