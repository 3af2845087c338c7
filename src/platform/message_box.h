// Modal message boxes with one OK button, usable before the main window exists.
#pragma once

#include <QString>

namespace tavrel {

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Both return when the box has been closed, by OK or otherwise.
    virtual void information(const QString& title, const QString& text) = 0;
    virtual void error(const QString& title, const QString& text) = 0;
};

// The boxes in use: the real ones unless replaced.
MessageBoxes& message_boxes();
// Replaces the boxes (nullptr restores the real ones); for tests of the logic around them.
void set_message_boxes(MessageBoxes* boxes);

} // namespace tavrel
