// Blocking HTTPS GET on Qt Network.
#include "http.h"

#include "core/documents.h"
#include "core/error_log.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrl>

#include <memory>

namespace tavrel {

namespace {
constexpr int timeout_ms = 10'000;
}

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

HttpResponse http_get(const QString& url) {
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(timeout_ms);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    // Errors that stand for an HTTP error status still carry a response; every other error means none came.
    const QNetworkReply::NetworkError error = reply->error();
    const bool status_error = (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
                              (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if ((error != QNetworkReply::NoError && !status_error) || !status.isValid()) {
        const QString reason = error == QNetworkReply::OperationCanceledError
                                   ? QStringLiteral("no answer within 10 seconds")
                                   : reply->errorString();
        throw FetchError("could not fetch " + url.toStdString() + ": " + reason.toStdString());
    }
    HttpResponse response;
    response.status = status.toInt();
    response.body = reply->readAll();
    response.content_type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    return response;
}

HttpResponse fetch_document(const char* name) {
    const QString url = document_url(name);
    return in_call("fetch " + url.toStdString(), [&] { return http_get(url); });
}

} // namespace tavrel
