// Lines the program writes for a reader outside it ("[INFO] Config saved: ..."): standard output in the program, a
// recording in tests.
#pragma once

#include <QString>

namespace tavrel {

class LineOutput {
public:
    virtual ~LineOutput() = default;
    // Writes the text and a line break; a reader outside sees the line when it is written.
    virtual void write_line(const QString& text) = 0;
};

} // namespace tavrel
