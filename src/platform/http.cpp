// Blocking HTTPS GET on Qt Network, bounded in time and size.
#include "http.h"

#include "core/error_log.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace tavrel {

namespace {

class QtHttpClient final : public HttpClient {
public:
    HttpResponse get(const QString& url) override { return http_get(url); }
};

QtHttpClient real_client;
// Not owned: a client set here must outlive its use. Null selects real_client.
HttpClient* current = nullptr;

// Errors below 100 are failures of the connection itself (refused, closed, time-out, TLS); from 100 on
// Qt reports what the status of a received reply says.
bool connection_failed(QNetworkReply::NetworkError error) {
    // The cut is at 101, the first proxy error. Proxy errors pass as not failed here, and http_get
    // still rejects them when they bring no status.
    return error != QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError;
}

QString size_text(qint64 bytes) { return QString::number(bytes / (1024 * 1024)) + QStringLiteral(" MiB"); }

} // namespace

QString HttpResponse::text() const {
    QByteArray charset = "UTF-8";
    // For text/html; charset="ISO-8859-1" the second part, trimmed and cut after its first 8
    // characters, gives ISO-8859-1 once the quotes are gone. If several parts name a charset, the
    // last one counts.
    for (QByteArray part : content_type.split(';')) {
        part = part.trimmed();
        if (part.toLower().startsWith("charset="))
            charset = part.mid(8).trimmed().replace('"', "");
    }
    QStringDecoder decoder(charset.constData());
    // A charset name the decoder does not know falls back to UTF-8 instead of failing.
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(body);
}

HttpResponse http_get(const QString& url) {
    // One manager for every download: connections to the document host are reused.
    static auto* const manager = new QNetworkAccessManager;
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(wait_limit_ms);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    std::unique_ptr<QNetworkReply> reply(manager->get(request));
    // With a bounded buffer Qt stops taking data from the socket until it is read, so a fast
    // server cannot fill memory ahead of the size check.
    reply->setReadBufferSize(64 * 1024);
    QByteArray body;
    QString refusal; // set when the download is stopped here, before Qt finishes it

    const auto stop = [&](const QString& reason) {
        // The first reason wins. It is stored before abort(), which emits finished while still
        // inside this call.
        if (refusal.isEmpty()) {
            refusal = reason;
            reply->abort();
        }
    };
    const QString too_large = QStringLiteral("the document is larger than ") + size_text(body_limit);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // Refuses early on the declared length; a reply without one is caught by the count of
        // bytes read.
        if (length.isValid() && length.toLongLong() > body_limit)
            stop(too_large);
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        // Reads at most one byte past the limit: a body of exactly 4194304 bytes passes, and byte
        // 4194305 proves it too large.
        body += reply->read(body_limit + 1 - body.size());
        if (body.size() > body_limit)
            stop(too_large);
    });
    // The transfer timeout starts over whenever data moves, so one byte every 9 seconds would
    // never trip it. This timer is not restarted by progress.
    QTimer overall;
    overall.setSingleShot(true);
    QObject::connect(&overall, &QTimer::timeout, reply.get(), [&] {
        stop(QStringLiteral("no complete answer within ") + QString::number(overall_limit_ms / 1000) +
             QStringLiteral(" seconds"));
    });

    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply already finished will not emit the signal again, and the loop would then never quit.
    if (!reply->isFinished()) {
        overall.start(overall_limit_ms);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!refusal.isEmpty() || connection_failed(error) || !status.isValid()) {
        // Looked at first because abort() also ends in OperationCanceledError; with no refusal
        // set, that error means the transfer timeout ran out.
        QString reason = refusal;
        if (reason.isEmpty())
            reason = error == QNetworkReply::OperationCanceledError
                         ? QStringLiteral("no answer within ") + QString::number(wait_limit_ms / 1000) +
                               QStringLiteral(" seconds")
                         : reply->errorString();
        throw FetchError("could not fetch " + url.toStdString() + ": " + reason.toStdString());
    }
    // Takes what was still buffered when the reply finished, under the same limit.
    body += reply->read(body_limit + 1 - body.size());
    if (body.size() > body_limit)
        throw FetchError("could not fetch " + url.toStdString() + ": " + too_large.toStdString());

    HttpResponse response;
    // A 404 arrives here as an ordinary response, so callers must check the status themselves.
    response.status = status.toInt();
    response.body = std::move(body);
    response.content_type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    return response;
}

HttpClient& http_client() { return current ? *current : real_client; }

void set_http_client(HttpClient* client) { current = client; }

HttpResponse fetch_document(Document document) {
    const QString url = document_url(document);
    return in_call("fetch " + url.toStdString(), [&] { return http_client().get(url); });
}

} // namespace tavrel
