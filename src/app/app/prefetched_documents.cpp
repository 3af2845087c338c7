// Start-up's four documents, requested ahead.
#include "prefetched_documents.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace tavrel {

namespace {

// How long request_all waits for its requests to leave.
constexpr qint64 send_wait_limit_ms = 100;

std::size_t index_of(Document document) { return static_cast<std::size_t>(document); }

} // namespace

void PrefetchedDocuments::request_all() {
    for (const Document document : all_documents)
        requested_[index_of(document)] = client_.send(document_url(document));
    // Qt's network thread needs this thread's event loop twice before a request leaves: to take the request, and
    // at the end of each TLS handshake. Start-up then has work for this thread while the answers are on their
    // way, so the requests are seen out first, within a short limit (a slow host is not waited for here).
    QElapsedTimer waited;
    waited.start();
    QTimer wake; // ends each wait below within a few milliseconds
    wake.start(5);
    const auto all_out = [this] {
        return std::all_of(requested_.begin(), requested_.end(),
                           [](const auto& pending) { return !pending || pending->out(); });
    };
    do {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    } while (!all_out() && waited.elapsed() < send_wait_limit_ms);
}

HttpResponse PrefetchedDocuments::take(Document document) {
    if (std::unique_ptr<PendingResponse> pending = std::move(requested_[index_of(document)]))
        return pending->wait();
    return client_.get(document_url(document));
}

} // namespace tavrel
