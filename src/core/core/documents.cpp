// The four remote documents: their names on the document host and their addresses.
#include "documents.h"

#include "build_config.h"

namespace tavrel {

const char* document_name(Document document) {
    switch (document) {
    case Document::version: return "version.txt";
    case Document::schedule: return "events.json";
    case Document::remote_settings: return "config.yaml";
    case Document::tooltips: return "tooltips.yaml";
    }
    return "";
}

QString document_url(Document document) {
    QString base = QString::fromUtf8(build_config::document_base_url);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1Char('/') + QLatin1String(document_name(document));
}

} // namespace tavrel
