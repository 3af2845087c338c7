// Game client control: the tray image.
#include "client_control.h"

#include "core/utility.h"

#include <QImageReader>

namespace tavrel {

namespace {
QImage image;
}

bool load_tray_image() {
    QImageReader reader(get_resource_path(QStringLiteral("images/clock_old.ico")), "ico");
    reader.setAutoDetectImageFormat(false);
    image = reader.read();
    return !image.isNull();
}

const QImage& tray_image() { return image; }

} // namespace tavrel
