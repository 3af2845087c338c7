// Blocking HTTPS GET with a 10-second time-out, for the start-up downloads.
#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace tavrel {

// No response could be had: no connection, a time-out, a TLS or certificate failure.
class FetchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
    // The body decoded by the character set the response declares (UTF-8 when it declares none).
    QString text() const;
    QByteArray content_type;
};

// Sends the request and waits for the whole response, with a time-out of 10 seconds for connecting and for
// each wait for data. Throws FetchError when no response comes; an error status is a response.
HttpResponse http_get(const QString& url);

// Fetches one of the remote documents by name ("version.txt", "config.yaml", …); a failure names the address
// in its chain of calls.
HttpResponse fetch_document(const char* name);

} // namespace tavrel
