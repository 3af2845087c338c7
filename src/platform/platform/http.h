// HTTPS GET for the start-up downloads, behind a replaceable client: requests go out at once and are waited for
// one by one.
#pragma once

#include "core/clock.h"
#include "core/documents.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>

namespace tavrel {

// No response could be had: no connection, a time-out, a TLS or certificate failure, a body over the limit.
class FetchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
    QByteArray content_type;
    // The answer's Date header as sent; the computer's clock when the request went out and when the answer's
    // headers came in; whether the answer came from a cache rather than from the host.
    QByteArray date;
    Instant sent{};
    Instant received{};
    bool from_cache = false;
    // The body decoded by the character set the response declares (UTF-8 when it declares none).
    QString text() const;
};

// Limits of one download: the remote documents are a few kilobytes.
inline constexpr int wait_limit_ms = 10'000;     // connecting, and each wait for data
inline constexpr int overall_limit_ms = 30'000;  // the whole download, however the data trickles in
inline constexpr qint64 body_limit = 4 * 1024 * 1024;

// Sends the request and waits for the whole response within the limits above. Any reply that carries an HTTP
// status is a response, whatever the status; throws FetchError when none comes.
HttpResponse http_get(const QString& url);

// A request on its way.
class PendingResponse {
public:
    virtual ~PendingResponse() = default;
    // Waits, running the event loop, until the whole response is in; throws FetchError when none comes.
    virtual HttpResponse wait() = 0;
    // Whether the request has left, or has ended without leaving; nothing more is needed from the caller's
    // thread before the answer.
    virtual bool out() const { return true; }
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual HttpResponse get(const QString& url) = 0;
    // Sends the request and returns at once; the limits above run from now. By default the request is sent
    // (with get) only when it is waited for.
    virtual std::unique_ptr<PendingResponse> send(const QString& url);
};

// The real client: Qt Network with the system's certificate store.
std::unique_ptr<HttpClient> make_http_client();

// The four documents of start-up as its steps read them: each step takes its document's response in its turn.
// How and when the documents are requested is start-up's choice.
class DocumentDownloads {
public:
    virtual ~DocumentDownloads() = default;
    // The document's response. Throws FetchError when none comes.
    virtual HttpResponse take(Document document) = 0;
    // take, with a failure that names the address in its chain of calls.
    HttpResponse fetch(Document document);
};

} // namespace tavrel
