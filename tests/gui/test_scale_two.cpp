// At a scale of 2 (two device pixels per logical pixel): the donation picture is drawn from the picture at twice
// the pixels, not scaled up from the one for scale 1, and the window and tray icons offer a frame drawn for each
// size a desktop asks for, so none is scaled up either.
#include "app/startup.h"
#include "core/utility.h"
#include "gui/client_control.h"
#include "gui/picture_label.h"
#include "settings_tab_window.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <map>

using namespace tavrel;

namespace {

// A picture file's pixels (a file named "…@2x" is read with a pixel ratio of 2; here its pixels alone count).
QImage read_image(const QString& relative) {
    QImage image = QImageReader(get_resource_path(relative)).read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    return image;
}

// The pixels of a picture, whatever its pixel ratio, in one format.
QImage pixels_of(const QPixmap& picture) {
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    return image;
}

// Every frame of an ICO file in the resource directory, by its width.
std::map<int, QImage> frames_of(const QString& relative) {
    std::map<int, QImage> frames;
    QImageReader reader(get_resource_path(relative), "ico");
    for (int i = 0; i < reader.imageCount() && reader.jumpToImage(i); ++i) {
        const QImage frame = reader.read();
        if (!frame.isNull())
            frames[frame.width()] = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return frames;
}

// `picture` drawn over `background` on a canvas of `pixels` device pixels, stretched to fill it (smoothly only
// where asked: a painter scales a pixmap up by repeating its pixels unless told otherwise).
QImage composed(const QImage& picture, const QColor& background, QSize pixels, bool smooth = false) {
    QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(background);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    QImage source = picture;
    source.setDevicePixelRatio(1);
    painter.drawImage(QRect(QPoint(0, 0), pixels), source);
    painter.end();
    return canvas;
}

// The mean absolute difference of the red, green and blue values of two images of the same size (0 to 255).
double mean_difference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return 255;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return sum / (3.0 * x.width() * x.height());
}

} // namespace

class TestScaleTwo final : public QObject, private test::SettingsTabWindow {
    Q_OBJECT

public:
    // Before the application object exists, as the scale of a desktop at 2 would be.
    static void initMain() { qputenv("QT_SCALE_FACTOR", "2"); }

private slots:
    void initTestCase() { QCOMPARE(qApp->devicePixelRatio(), 2.0); }
    void cleanup() { close(); }

    void donation_picture_from_the_doubled_file();
    void picture_for_each_ratio_data();
    void picture_for_each_ratio();
    void window_icon_frames_data();
    void window_icon_frames();
    void tray_icon_frames_data();
    void tray_icon_frames();
};

void TestScaleTwo::donation_picture_from_the_doubled_file() {
    open();
    show_settings();
    auto* picture = find<QLabel>("donation_png");
    QVERIFY(picture);
    const QImage normal = read_image(QStringLiteral("images/donation.png"));
    const QImage doubled = read_image(QStringLiteral("images/donation@2x.png"));
    QCOMPARE(doubled.size(), normal.size() * 2);
    // Half the size of the file for scale 1, in logical pixels, as at scale 1.
    const QSize size = half_size(normal.size());
    QCOMPARE(picture->size(), size);

    // What the screen shows: twice the pixels.
    const QImage shown = picture->grab().toImage();
    QCOMPARE(shown.size(), size * 2);
    const QColor background = picture->palette().color(picture->backgroundRole());
    // The doubled file at half its size: drawn for these pixels. The picture for scale 1 with its pixels doubled:
    // what a picture read for scale 1 looks like at scale 2.
    const QImage sharp = composed(half_size(doubled), background, shown.size());
    const QImage scaled_up = composed(half_size(normal), background, shown.size());
    const double to_sharp = mean_difference(shown, sharp);
    const double to_scaled_up = mean_difference(shown, scaled_up);
    qInfo("mean difference of the shown picture to the doubled file's: %.3f, to the scale-1 picture scaled up: %.3f",
          to_sharp, to_scaled_up);
    QVERIFY2(to_sharp < 0.5, qPrintable(QString::number(to_sharp)));
    QVERIFY2(to_scaled_up > 10 * (to_sharp + 0.1), qPrintable(QString::number(to_scaled_up)));
    // Scaled up smoothly instead, the picture for scale 1 still differs as much: its detail is not there.
    const double to_smooth = mean_difference(shown, composed(half_size(normal), background, shown.size(), true));
    qInfo("to the scale-1 picture scaled up smoothly: %.3f", to_smooth);
    QVERIFY2(to_smooth > 10 * (to_sharp + 0.1), qPrintable(QString::number(to_smooth)));
}

// The device pixels of the picture for a ratio, and which file it comes from: at 1 the picture for scale 1; above 1
// the doubled one, never a picture scaled up; without a doubled picture, the one for scale 1.
void TestScaleTwo::picture_for_each_ratio_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<bool>("with_doubled");
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<bool>("from_doubled");
    QTest::newRow("1") << 1.0 << true << QSize(60, 60) << false;
    QTest::newRow("1.5") << 1.5 << true << QSize(90, 90) << true;
    QTest::newRow("2") << 2.0 << true << QSize(120, 120) << true;
    QTest::newRow("2 without the doubled file") << 2.0 << false << QSize(120, 120) << false;
}

void TestScaleTwo::picture_for_each_ratio() {
    QFETCH(qreal, ratio);
    QFETCH(bool, with_doubled);
    QFETCH(QSize, pixels);
    QFETCH(bool, from_doubled);
    const QImage normal = read_image(QStringLiteral("images/donation.png"));
    const QImage doubled = with_doubled ? read_image(QStringLiteral("images/donation@2x.png")) : QImage();
    const QPixmap made = picture_for_ratio(normal, doubled, half_size(normal.size()), ratio);
    QCOMPARE(made.size(), pixels);
    QCOMPARE(made.devicePixelRatio(), ratio);
    const QImage& source = from_doubled ? doubled : normal;
    const QImage expected = source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QCOMPARE(pixels_of(made), expected);
}

// Sizes in logical pixels that desktops show these icons at; at scale 2 each takes twice the pixels.
void TestScaleTwo::window_icon_frames_data() {
    QTest::addColumn<int>("size");
    for (int size : {16, 24, 32, 48, 64})
        QTest::addRow("%d", size) << size;
}

void TestScaleTwo::window_icon_frames() {
    QFETCH(int, size);
    const std::map<int, QImage> frames = frames_of(QStringLiteral("images/clock.ico"));
    const auto frame = frames.find(2 * size);
    QVERIFY2(frame != frames.end(), "a frame drawn for the size at scale 2");
    // The program's window icon gives that frame itself, not another one scaled.
    const QPixmap shown = read_window_icon().pixmap(QSize(size, size), 2.0);
    QCOMPARE(shown.size(), QSize(2 * size, 2 * size));
    QCOMPARE(pixels_of(shown), frame->second);
}

void TestScaleTwo::tray_icon_frames_data() {
    QTest::addColumn<int>("size");
    for (int size : {16, 22, 24, 32, 48})
        QTest::addRow("%d", size) << size;
}

void TestScaleTwo::tray_icon_frames() {
    QFETCH(int, size);
    const std::map<int, QImage> frames = frames_of(QStringLiteral("images/clock_old.ico"));
    const auto frame = frames.find(2 * size);
    QVERIFY2(frame != frames.end(), "a frame drawn for the size at scale 2");
    // The tray icon made from the image the program reads when it loads.
    const QPixmap shown = tray_icon_of(read_tray_image()).pixmap(QSize(size, size), 2.0);
    QCOMPARE(shown.size(), QSize(2 * size, 2 * size));
    QCOMPARE(pixels_of(shown), frame->second);
}

QTEST_MAIN(TestScaleTwo)
#include "test_scale_two.moc"
