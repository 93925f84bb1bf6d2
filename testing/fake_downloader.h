// An HTTP client for tests: records each GET and answers when the test says.
#pragma once

#include "base/downloader.h"

#include <optional>
#include <string>
#include <vector>

namespace tarvos::testing {

// Holds the callbacks of one request at a time: a second get replaces the first one's callbacks,
// while requests keeps every request in the order it came.
class FakeDownloader : public Downloader {
public:
    std::vector<DownloadRequest> requests;
    int cancels = 0;

    void get(const DownloadRequest& request, Progress progress, Done done) override
    {
        requests.push_back(request);
        progress_ = std::move(progress);
        done_ = std::move(done);
    }
    void cancel() override
    {
        ++cancels;
        progress_ = {};
        done_ = {};
    }

    // True from get until cancel or finish, since both clear the done callback.
    bool running() const { return static_cast<bool>(done_); }
    // The server sends the body (in two halves, for the progress) and ends.
    void answer(int status, std::string body, std::string errorText = {})
    {
        // Progress is reported at half and then at the full size, by integer division: a 5-byte
        // body reports 2 of 5, then 5 of 5.
        if (progress_) {
            progress_(static_cast<std::int64_t>(body.size() / 2), static_cast<std::int64_t>(body.size()));
            progress_(static_cast<std::int64_t>(body.size()), static_cast<std::int64_t>(body.size()));
        }
        DownloadResult r;
        r.httpStatus = status;
        r.ok = status >= 200 && status < 300 && errorText.empty();
        r.errorText = std::move(errorText);
        r.body = std::move(body);
        // Checked against the last request's maxBytes. With a limit of 10 and a 15-byte body, the
        // result is not ok, is marked tooLarge and carries 11 bytes, one past the limit.
        if (!requests.empty() && r.body.size() > requests.back().maxBytes) {
            r.ok = false;
            r.tooLarge = true;
            r.body.resize(requests.back().maxBytes + 1);
        }
        finish(std::move(r));
    }
    void finish(DownloadResult r)
    {
        // Both callbacks are cleared before done runs, so done may call get again without its new
        // callbacks being wiped afterwards.
        Done done = std::move(done_);
        done_ = {};
        progress_ = {};
        if (done)
            done(std::move(r));
    }

private:
    Progress progress_;
    Done done_;
};

} // namespace tarvos::testing
