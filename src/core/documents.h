// Addresses of the four remote documents on the document host.
#pragma once

#include "build_config.h"

#include <QString>

namespace tavrel {

// The base address with the document's name appended ("version.txt", "events.json", "config.yaml",
// "tooltips.yaml").
inline QString document_url(const char* name) {
    QString base = QString::fromUtf8(build_config::document_base_url);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1Char('/') + QLatin1String(name);
}

} // namespace tavrel
