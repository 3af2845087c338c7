// A frameless scroll area around a block of the window, for windows smaller than the block needs.
#pragma once

#include <QScrollArea>

namespace tavrel {

// Shows `content` at its full size wherever the window has room for it, and scrolls it where the window is
// smaller: a tiling desktop gives a window any size, whatever minimum size the window asks for. It asks for the
// content's natural size (and, while it is narrower than the content, room for its horizontal scroll bar below
// it), while its minimum is only that of its scroll bars. Without a frame, it looks like the content alone while
// nothing needs scrolling.
class ContentScroll final : public QScrollArea {
public:
    // `content` complete: the area shows its content as it takes it, and a widget added to the content later stays
    // hidden, and out of the content's size, until the window is first shown.
    ContentScroll(QWidget* content, QWidget* parent);
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool narrow_ = false; // narrower than the content
};

} // namespace tavrel
