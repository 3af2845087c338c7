// Blocking HTTPS GET for the start-up downloads, behind a replaceable client.
#pragma once

#include "core/documents.h"

#include <QByteArray>
#include <QString>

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

class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual HttpResponse get(const QString& url) = 0;
};

// The client in use: the real one unless replaced.
HttpClient& http_client();
// Replaces the client (nullptr restores the real one); for tests of the logic around it.
void set_http_client(HttpClient* client);

// Fetches one of the remote documents; a failure names the address in its chain of calls.
HttpResponse fetch_document(Document document);

} // namespace tavrel
