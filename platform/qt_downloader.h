// HTTP GET over QNetworkAccessManager (http and https): the Accept header
// asked for, no cookies loaded or stored, redirects followed to the same or
// a safer scheme (at most 10), and the body kept in memory up to the
// request's limit. Time-outs: no answer to the connection within
// connectTimeoutMs, or no byte for readTimeoutMs once the request went out.
#pragma once

#include "base/downloader.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QNetworkReply;

namespace tarvos {

class QtDownloader : public QObject, public Downloader {
    Q_OBJECT
public:
    explicit QtDownloader(QObject* parent = nullptr);
    ~QtDownloader() override;

    void get(const DownloadRequest& request, Progress progress, Done done) override;
    void cancel() override;

private:
    void bytesArrived();
    void finished();
    void timedOut();
    void complete(DownloadResult result);

    QNetworkAccessManager manager_;
    QPointer<QNetworkReply> reply_;
    QTimer idle_;
    DownloadRequest request_;
    Progress progress_;
    Done done_;
    std::string body_;
    bool requestSent_ = false;
    bool timedOut_ = false;
    bool tooLarge_ = false;
};

} // namespace tarvos
