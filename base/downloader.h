// An HTTP GET into memory, for the EPO files. The program uses the platform's
// QNetworkAccessManager client; tests use a fake or a real server on the
// loopback address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tarvos {

struct DownloadRequest {
    std::string url;
    // No connection within this time, or no byte for this long once
    // connected: the GET fails ("Connect timed out." / "Read timed out.").
    int connectTimeoutMs = 15000;
    int readTimeoutMs = 15000;
    std::string accept = "text/html, */*";
    // A body longer than this is not kept: the GET ends with tooLarge.
    std::size_t maxBytes = 64u * 1024 * 1024;
};

struct DownloadResult {
    // The server answered with a success status and the whole body came.
    bool ok = false;
    // The response's HTTP status; 0 when there was no response.
    int httpStatus = 0;
    // Why it failed, in words for the user; empty on success.
    std::string errorText;
    // The body had more than maxBytes (ok is false, body holds the first maxBytes + 1).
    bool tooLarge = false;
    std::string body;
};

class Downloader {
public:
    using Progress = std::function<void(std::int64_t received, std::int64_t total)>;
    using Done = std::function<void(DownloadResult)>;

    virtual ~Downloader() = default;
    // Starts the GET; progress runs as bytes come (total -1 when unknown) and
    // done once, later, on the event thread. One GET at a time: a second
    // call cancels the first, whose done does not run.
    virtual void get(const DownloadRequest& request, Progress progress, Done done) = 0;
    // Ends a running GET; its done does not run.
    virtual void cancel() = 0;
};

} // namespace tarvos
