// The program's side of a speech host: a channel to one text-to-speech engine that lives somewhere the engine
// cannot harm the program (a child process). The speech worker starts hosts, tells them what to speak and ends
// them; a host only passes on what its engine says.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tavrel {

// What a host tells the speech worker, each on the interface thread. After `failed` the host says nothing more.
struct SpeechHostEvents {
    // Once, when the engine has started: its voices' names in its order.
    std::function<void(const QStringList& names)> listed;
    // About once a second while a text is being spoken.
    std::function<void()> alive;
    // The text told last has been spoken whole.
    std::function<void()> said;
    // The engine cannot start, failed on a text, or the host ended or broke: why, never empty.
    std::function<void(const QString& why)> failed;
};

class SpeechHost {
public:
    // Ends the host at once, whatever its engine is doing; no event comes after. Safe from inside an event.
    virtual ~SpeechHost() = default;
    // Once the voices are listed: the voice by name (none of that name: the engine's default) and the volume
    // from 0.0 to 1.0. Before the first text.
    virtual void set_voice(const QString& name, double volume) = 0;
    // Speaks one text; the next only after `said`.
    virtual void say(const QString& text) = 0;
};

// Starts a host of one engine; it reports through the events given.
using StartSpeechHost = std::function<std::unique_ptr<SpeechHost>(SpeechHostEvents events)>;

// An engine the worker may use, in order of preference.
struct SpeechHostChoice {
    QString engine; // its name, as reports show it
    StartSpeechHost start;
};

// A host in a child process: `program` started with `arguments` speaks the speech host's line protocol on its
// standard input and output; its standard error goes to the program's.
std::unique_ptr<SpeechHost> start_process_host(const QString& program, const QStringList& arguments,
                                               SpeechHostEvents events);

} // namespace tavrel
