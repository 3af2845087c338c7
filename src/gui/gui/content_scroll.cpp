// The scroll area for blocks of the window.
#include "content_scroll.h"

#include <QEvent>
#include <QScrollBar>

namespace tavrel {

ContentScroll::ContentScroll(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setWidget(content);
    // Drawn over whatever lies under it, as the content alone was.
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    content->installEventFilter(this);
}

QSize ContentScroll::sizeHint() const {
    if (!widget())
        return QScrollArea::sizeHint();
    // The content's own natural size, not cut to the toolkit's default bound of a scroll area's wish.
    QSize size = widget()->sizeHint().expandedTo(widget()->minimumSizeHint());
    if (narrow_)
        size.rheight() += horizontalScrollBar()->sizeHint().height();
    return size;
}

void ContentScroll::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    const bool narrow = widget() && width() < widget()->minimumSizeHint().width();
    if (narrow != narrow_) {
        narrow_ = narrow;
        updateGeometry();
    }
}

bool ContentScroll::eventFilter(QObject* watched, QEvent* event) {
    // The content laid out anew (rows added, another font) may want another size: so does this area then.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

} // namespace tavrel
