// HTTPS GET on Qt Network, bounded in time and size; several downloads may run side by side.
#include "http.h"

#include "core/error_log.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace tavrel {

namespace {

class QtHttpClient final : public HttpClient {
public:
    HttpResponse get(const QString& url) override { return http_get(url); }
    std::unique_ptr<PendingResponse> send(const QString& url) override;
};

// Errors below 100 are failures of the connection itself (refused, closed, time-out, TLS); from 100 on
// Qt reports what the status of a received reply says.
bool connection_failed(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError;
}

QString size_text(qint64 bytes) { return QString::number(bytes / (1024 * 1024)) + QStringLiteral(" MiB"); }

} // namespace

QString HttpResponse::text() const {
    QByteArray charset = "UTF-8";
    for (QByteArray part : content_type.split(';')) {
        part = part.trimmed();
        if (part.toLower().startsWith("charset="))
            charset = part.mid(8).trimmed().replace('"', "");
    }
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(body);
}

namespace {

// One download on the shared manager. Its data is gathered as it arrives, also while the interface thread waits
// for another download, within the limits of size and time.
class QtPendingResponse final : public PendingResponse {
public:
    explicit QtPendingResponse(const QString& url) : url_(url) {
        // One manager for every download: up to six connections to the document host at once, reused.
        static auto* const manager = new QNetworkAccessManager;
        QNetworkRequest request{QUrl(url)};
        request.setTransferTimeout(wait_limit_ms);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        // HTTP/1.1 on connections of their own: while Qt asks a host whether it speaks HTTP/2, it holds every
        // other request to that host back until the first connection's TLS handshake is done.
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

        sent_ = clock::now();
        reply_.reset(manager->get(request));
        reply_->setReadBufferSize(64 * 1024);
        QObject::connect(reply_.get(), &QNetworkReply::metaDataChanged, reply_.get(), [this] {
            if (received_ == Instant{})
                received_ = clock::now();
            const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > body_limit)
                stop(too_large());
        });
        QObject::connect(reply_.get(), &QNetworkReply::readyRead, reply_.get(), [this] { gather(); });
        QObject::connect(reply_.get(), &QNetworkReply::requestSent, reply_.get(), [this] { sent_out_ = true; });
        overall_.setSingleShot(true);
        QObject::connect(&overall_, &QTimer::timeout, reply_.get(), [this] {
            stop(QStringLiteral("no complete answer within ") + QString::number(overall_limit_ms / 1000) +
                 QStringLiteral(" seconds"));
        });
        QObject::connect(reply_.get(), &QNetworkReply::finished, &overall_, &QTimer::stop);
        if (!reply_->isFinished())
            overall_.start(overall_limit_ms);
    }

    ~QtPendingResponse() override {
        if (reply_) {
            QObject::disconnect(reply_.get(), nullptr, nullptr, nullptr);
            reply_->abort();
        }
    }

    bool out() const override { return sent_out_ || reply_->isFinished(); }

    HttpResponse wait() override {
        if (!reply_->isFinished()) {
            QEventLoop loop;
            QObject::connect(reply_.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }

        const QNetworkReply::NetworkError error = reply_->error();
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!refusal_.isEmpty() || connection_failed(error) || !status.isValid()) {
            QString reason = refusal_;
            if (reason.isEmpty())
                reason = error == QNetworkReply::OperationCanceledError
                             ? QStringLiteral("no answer within ") + QString::number(wait_limit_ms / 1000) +
                                   QStringLiteral(" seconds")
                             : reply_->errorString();
            throw FetchError("could not fetch " + url_.toStdString() + ": " + reason.toStdString());
        }
        gather();
        if (body_.size() > body_limit)
            throw FetchError("could not fetch " + url_.toStdString() + ": " + too_large().toStdString());

        HttpResponse response;
        response.status = status.toInt();
        response.body = std::move(body_);
        response.content_type = reply_->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        response.date = reply_->rawHeader("Date");
        response.sent = sent_;
        response.received = received_ == Instant{} ? clock::now() : received_;
        response.from_cache = reply_->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool();
        return response;
    }

private:
    static QString too_large() { return QStringLiteral("the document is larger than ") + size_text(body_limit); }

    // Takes what has arrived, never more than one byte past the limit. Only what is there is read: a read of
    // the whole allowance would first allocate all of it.
    void gather() {
        const qint64 wanted = std::min<qint64>(reply_->bytesAvailable(), body_limit + 1 - body_.size());
        if (wanted > 0)
            body_ += reply_->read(wanted);
        if (body_.size() > body_limit)
            stop(too_large());
    }

    // Ends the download here, before Qt finishes it, for the reason given.
    void stop(const QString& reason) {
        if (refusal_.isEmpty()) {
            refusal_ = reason;
            reply_->abort();
        }
    }

    QString url_;
    Instant sent_{};
    Instant received_{};  // when the answer's headers came in
    bool sent_out_ = false; // the request has left (Qt's requestSent)
    std::unique_ptr<QNetworkReply> reply_;
    QTimer overall_;
    QByteArray body_;
    QString refusal_; // set when the download was stopped here
};

// A request sent through HttpClient::get when it is waited for.
class DeferredResponse final : public PendingResponse {
public:
    DeferredResponse(HttpClient& client, const QString& url) : client_(client), url_(url) {}
    HttpResponse wait() override { return client_.get(url_); }

private:
    HttpClient& client_;
    QString url_;
};

} // namespace

std::unique_ptr<PendingResponse> HttpClient::send(const QString& url) {
    return std::make_unique<DeferredResponse>(*this, url);
}

std::unique_ptr<PendingResponse> QtHttpClient::send(const QString& url) {
    return std::make_unique<QtPendingResponse>(url);
}

HttpResponse http_get(const QString& url) { return QtPendingResponse(url).wait(); }

std::unique_ptr<HttpClient> make_http_client() { return std::make_unique<QtHttpClient>(); }

HttpResponse DocumentDownloads::fetch(Document document) {
    return in_call("fetch " + document_url(document).toStdString(), [&] { return take(document); });
}

} // namespace tavrel
