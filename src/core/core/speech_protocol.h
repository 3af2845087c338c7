// The lines the program and its speech host (a child process that owns the text-to-speech engine) exchange over
// the host's standard input and output: a word, then fields separated by single blanks, each field
// percent-encoded UTF-8 so that it holds no blank and no line break.
//
// Program to host: "set VOLUME VOICE" (volume from 0.0 to 1.0, the voice by name), "say TEXT".
// Host to program: "voice NAME" for each installed voice, then "listed"; or "failed WHY" when the engine cannot
// start; while speaking, "alive" about once a second; then "said", or "error WHY" when the engine failed on the
// text (the host then takes no further text).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrel::speech_protocol {

// The longest line either side accepts, line break included; a longer one is a fault of the sender.
inline constexpr qsizetype longest_line = 64 * 1024;
// The most voices a host may list (speech-dispatcher with espeak-ng lists some 13,000).
inline constexpr qsizetype most_voices = 100'000;

struct Message {
    QByteArray word;
    QStringList fields;
    friend bool operator==(const Message&, const Message&) = default;
};

// One line, ending in a line break.
QByteArray encode(const QByteArray& word, const QStringList& fields = {});

// A line without its line break; nothing when it is not a line of this protocol (empty, a word that is not
// lower-case letters, a field that is not valid percent-encoded UTF-8, or too long).
std::optional<Message> decode(QByteArrayView line);

} // namespace tavrel::speech_protocol
