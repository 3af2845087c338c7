// A picture label that stays sharp on screens of more than one device pixel per logical pixel.
#pragma once

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QSize>

namespace tavrel {

// The picture for a screen of `ratio` device pixels per logical pixel, `size` logical pixels large: made from
// `doubled` (the picture at twice the pixels of `normal`) where the ratio is above 1 and it is there, else from
// `normal`, scaled smoothly to the device pixels the size takes at that ratio.
QPixmap picture_for_ratio(const QImage& normal, const QImage& doubled, QSize size, qreal ratio);

// Shows a picture at a fixed size in logical pixels, drawn for the pixel ratio of the screen it is painted on:
// when the window moves to a screen of another scale, the picture is made again for it.
class PictureLabel final : public QLabel {
public:
    // `doubled` may be null; otherwise it must be twice the width and height of `normal`.
    PictureLabel(QImage normal, QImage doubled, QSize size, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void pick(qreal ratio);

    QImage normal_;
    QImage doubled_;
    QSize size_;
    qreal ratio_ = 0;
};

} // namespace tavrel
