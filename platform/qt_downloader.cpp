/*
 * Runs one HTTP GET at a time. get cancels any earlier request, checks the address and starts the
 * reply, whose signals feed bytesArrived, the progress callback and finished. A single-shot timer
 * watches for silence: it uses the connect time-out at first, then the read time-out from the
 * moment the request goes out, restarted on each header change and each chunk of bytes. A time-out
 * or an over-long body aborts the reply, and finished builds the result from the flags set along
 * the way. complete hands the result to done once, while cancel drops the callbacks without
 * calling done.
 */
#include "platform/qt_downloader.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace tarvos {

namespace {
constexpr int MaxRedirects = 10;
}

QtDownloader::QtDownloader(QObject* parent) : QObject(parent)
{
    // Redirects to a less safe scheme, such as from https to http, are not followed.
    manager_.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, &QtDownloader::timedOut);
}

QtDownloader::~QtDownloader() { cancel(); }

void QtDownloader::get(const DownloadRequest& request, Progress progress, Done done)
{
    // cancel disconnects the old reply before aborting it, so the old reply's finished never
    // reaches the new request's done.
    cancel();
    request_ = request;
    progress_ = std::move(progress);
    done_ = std::move(done);
    body_.clear();
    requestSent_ = false;
    timedOut_ = false;
    tooLarge_ = false;

    const QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
    // Only http and https addresses with a host are sent; anything else fails without touching the
    // network.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        url.host().isEmpty()) {
        // Reported from the event loop like any other failure.
        QTimer::singleShot(0, this, [this, text = "Invalid address: " + request.url] {
            DownloadResult r;
            r.errorText = text;
            complete(std::move(r));
        });
        return;
    }
    QNetworkRequest r(url);
    r.setRawHeader("Accept", QByteArray::fromStdString(request.accept));
    r.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    r.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    r.setMaximumRedirectsAllowed(MaxRedirects);
    reply_ = manager_.get(r);
    connect(reply_, &QNetworkReply::requestSent, this, [this] {
        requestSent_ = true;
        // Switches the timer from the connect time-out to the read time-out; requestSent_ also
        // decides which of the two messages a time-out reports.
        idle_.start(request_.readTimeoutMs);
    });
    connect(reply_, &QNetworkReply::readyRead, this, &QtDownloader::bytesArrived);
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
        if (requestSent_)
            idle_.start(request_.readTimeoutMs);
    });
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (progress_ && !tooLarge_)
            progress_(received, total);
    });
    connect(reply_, &QNetworkReply::finished, this, &QtDownloader::finished);
    idle_.start(request.connectTimeoutMs);
}

void QtDownloader::bytesArrived()
{
    if (!reply_)
        return;
    idle_.start(request_.readTimeoutMs);
    const QByteArray bytes = reply_->readAll();
    body_.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // With maxBytes 1000 and a 1500-byte body, body_ is cut to 1001 bytes, one past the limit, and
    // the reply is aborted; the flag prevents a second cut and silences progress.
    if (body_.size() > request_.maxBytes && !tooLarge_) {
        tooLarge_ = true;
        body_.resize(request_.maxBytes + 1);
        reply_->abort();
    }
}

void QtDownloader::timedOut()
{
    if (!reply_)
        return;
    // The flag is set before abort because finished, which follows the abort, reads it to choose
    // the message.
    timedOut_ = true;
    reply_->abort();
}

void QtDownloader::finished()
{
    // reply_ is cleared before complete, so a get started from inside done finds nothing to
    // cancel.
    QNetworkReply* reply = reply_;
    if (!reply)
        return;
    idle_.stop();
    // Collects bytes still buffered when the reply ended on its own; after an abort the body is
    // left as it stands.
    if (!tooLarge_ && !timedOut_)
        bytesArrived();
    DownloadResult r;
    r.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.tooLarge = tooLarge_;
    // The order matters. An over-long body is reported through tooLarge with no error text. A
    // time-out is checked before the network error that its own abort causes. A 2xx status is
    // required even when Qt saw no error.
    if (tooLarge_) {
        r.ok = false;
    } else if (timedOut_) {
        r.errorText = requestSent_ ? "Read timed out." : "Connect timed out.";
    } else if (reply->error() != QNetworkReply::NoError) {
        r.errorText = reply->errorString().toStdString();
    } else if (r.httpStatus < 200 || r.httpStatus > 299) {
        r.errorText = "HTTP status " + std::to_string(r.httpStatus);
    } else {
        r.ok = true;
    }
    r.body = std::move(body_);
    body_.clear();
    reply_ = nullptr;
    reply->deleteLater();
    complete(std::move(r));
}

void QtDownloader::complete(DownloadResult result)
{
    // done is moved out and the members are cleared before the call, so done may start another get
    // without its new callbacks being wiped afterwards.
    Done done = std::move(done_);
    done_ = {};
    progress_ = {};
    if (done)
        done(std::move(result));
}

void QtDownloader::cancel()
{
    idle_.stop();
    progress_ = {};
    done_ = {};
    if (QNetworkReply* reply = reply_) {
        reply_ = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    body_.clear();
}

} // namespace tarvos
