// The state of the program's speech as the interface thread sees it.
#include "speech.h"

namespace tavrel {

void Speech::publish_voices(const QStringList& names) {
    voice_names_ = names;
    state_ = State::listed;
    emit voices_listed(voice_names_);
}

void Speech::publish_failure(const QString& why) {
    failure_ = why;
    state_ = State::failed;
    emit listing_failed(failure_);
}

void Speech::publish_report(const QString& line) {
    reports_ << line;
    emit reported(line);
}

void Speech::publish_recovery(const QString& line) { emit recovered(line); }

void Speech::publish_unspoken(const QString& line) { emit alert_unspoken(line); }

} // namespace tavrel
