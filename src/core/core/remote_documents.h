// Reading the small remote documents: the version text, the remote settings and the tooltip texts.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tavrel {

// A remote document that cannot be read as the program needs it.
class DocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The body of the version document without leading and trailing white space.
QString parse_version_text(const QString& body);

// The remote settings document: the server-time delay, and the disclaimer as it was given.
struct RemoteSettings {
    double server_delay = 0;
    // Empty text or an empty value: no disclaimer.
    bool disclaimer_empty = true;
    // The disclaimer text when it is text.
    std::optional<std::string> disclaimer_text;
    // What the disclaimer is when it is neither empty nor text (for the failure description).
    std::string disclaimer_kind;
};

// A YAML document is refused (DocumentError) when it is larger than 64 KB, nests collections more than 64
// deep, holds an alias to a collection around it, or uses aliases to expand far beyond its own size.

// Throws DocumentError when the body is not YAML of plain data, not a map, lacks "server_delay_new" or
// "disclaimer", or when the delay is not a finite number of seconds.
RemoteSettings parse_remote_settings(const QByteArray& body);

// The disclaimer's text, or nothing when it is empty; throws DocumentError when it is not text.
std::optional<std::string> disclaimer_line(const RemoteSettings& settings);

// The tooltip document: event name to text, in document order. Throws DocumentError when the body is not
// YAML of plain data; a document that is not a map gives no texts, and entries whose value is not a
// single text or number are left out.
using TooltipTexts = std::vector<std::pair<std::string, std::string>>;
TooltipTexts parse_tooltips(const QByteArray& body);

} // namespace tavrel
