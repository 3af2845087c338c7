// Modal message boxes with one OK button, usable before the main window exists.
#pragma once

#include <QString>

#include <memory>

namespace tavrel {

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Both return when the box has been closed, by OK or otherwise.
    virtual void information(const QString& title, const QString& text) = 0;
    virtual void error(const QString& title, const QString& text) = 0;
};

// The real boxes, on Qt Widgets.
std::unique_ptr<MessageBoxes> make_message_boxes();

} // namespace tavrel
