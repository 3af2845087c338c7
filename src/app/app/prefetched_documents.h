// Start-up's four documents, requested at once so that they download side by side while the window is built;
// each step then takes its own when its turn comes.
#pragma once

#include "core/documents.h"
#include "platform/http.h"

#include <array>
#include <memory>

namespace tavrel {

class PrefetchedDocuments final : public DocumentDownloads {
public:
    explicit PrefetchedDocuments(HttpClient& client) : client_(client) {}

    // Sends the requests for all four documents and returns once they have left (or after a short limit).
    void request_all();
    // The document's response: the one requested by request_all when there is one (once), otherwise a request
    // sent now. Throws FetchError when none comes.
    HttpResponse take(Document document) override;

private:
    HttpClient& client_;
    std::array<std::unique_ptr<PendingResponse>, all_documents.size()> requested_;
};

} // namespace tavrel
