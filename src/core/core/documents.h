// The four remote documents: their names on the document host and their addresses.
#pragma once

#include <QString>

#include <array>

namespace tavrel {

enum class Document { version, schedule, remote_settings, tooltips };

// Every document, in the order start-up reads them.
inline constexpr std::array<Document, 4> all_documents{Document::version, Document::schedule,
                                                       Document::remote_settings, Document::tooltips};

// The document's file name on the host: "version.txt", "events.json", "config.yaml", "tooltips.yaml".
const char* document_name(Document document);

// The base address with the document's name appended.
QString document_url(Document document);

} // namespace tavrel
