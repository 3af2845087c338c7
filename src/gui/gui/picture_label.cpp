// The picture label that picks its picture by the screen's pixel ratio.
#include "picture_label.h"

#include <cmath>

namespace tavrel {

QPixmap picture_for_ratio(const QImage& normal, const QImage& doubled, QSize size, qreal ratio) {
    const QImage& source = ratio > 1 && !doubled.isNull() ? doubled : normal;
    const QSize pixels(static_cast<int>(std::lround(size.width() * ratio)),
                       static_cast<int>(std::lround(size.height() * ratio)));
    QImage image = source.size() == pixels
                       ? source
                       : source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(image);
}

PictureLabel::PictureLabel(QImage normal, QImage doubled, QSize size, QWidget* parent)
    : QLabel(parent), normal_(std::move(normal)), size_(size) {
    // A file that is not twice the size is not the same picture at twice the pixels.
    if (doubled.size() == normal_.size() * 2)
        doubled_ = std::move(doubled);
    pick(devicePixelRatioF());
}

void PictureLabel::paintEvent(QPaintEvent* event) {
    // The ratio is known for certain only where the label is painted; a new one is rare (another screen).
    pick(devicePixelRatioF());
    QLabel::paintEvent(event);
}

void PictureLabel::pick(qreal ratio) {
    if (ratio == ratio_)
        return;
    ratio_ = ratio;
    setPixmap(picture_for_ratio(normal_, doubled_, size_, ratio));
}

} // namespace tavrel
