/*
 * Holds the AGPS dialog's state and runs the EPO update behind it. A "$PMTK607" status query gets
 * a "$PMTK707" reply that sets the validity text, and "Update" then downloads into EpoData and
 * uploads through the host's EpoTransfer. Every change goes into state_, and show() pushes it to
 * the view. The buttons stay disabled while a query is pending, which TmCkEPOUpdate polls for, and
 * while a download or upload runs; each end path calls SetDialogButtons(true). Status replies are
 * applied only after FormCreate has run.
 */
#include "families/agps_update.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarvos {

namespace {
// Polling period of TmCkEPOUpdate, which waits for the status reply before the buttons are
// enabled.
constexpr int CheckInterval = 200;
// Delay between a successful upload and the "Update success !" box.
constexpr int InfoInterval = 300;
// Data younger than this (26 hours) is not replaced.
constexpr double FreshDays = 13.0 / 12.0;
} // namespace

AgpsUpdate::AgpsUpdate(Scheduler& scheduler, Prompter& prompter, AgpsHost& host)
    : TmCkEPOUpdate(scheduler, CheckInterval), tmInfo(scheduler, InfoInterval), scheduler_(scheduler),
      prompter_(prompter), host_(host)
{
    TmCkEPOUpdate.setHandler([this] { TmCkEPOUpdateTimer(); });
    tmInfo.setHandler([this] { tmInfoTimer(); });
}

void AgpsUpdate::setView(AgpsView* view)
{
    view_ = view;
    // A view attached later still receives the current state at once.
    show();
}

void AgpsUpdate::show()
{
    // Without a view the state is still kept, so dialog() reflects it.
    if (view_)
        view_->showAgpsDialog(state_);
}

void AgpsUpdate::SetDialogButtons(bool enabled)
{
    state_.updateEnabled = enabled;
    state_.closeEnabled = enabled;
    show();
}

void AgpsUpdate::QueryStatus()
{
    // Set before sending, so HandleEpoStatus accepts the reply however soon it arrives.
    EpoStatusPending = true;
    host_.sendBytes(EpoStatusQuery);
}

void AgpsUpdate::btnEPOClick()
{
    QueryStatus();
    if (!created_)
        FormCreate();
    // Each showing starts with an empty gauge.
    state_.gaugeProgress = 0;
    show();
    host_.openAgpsDialog();
}

// Runs only on the first btnEPOClick. It disables Update, resets the transfer's done state and its
// tick interval (sendNext leaves it at PacketInterval), and starts polling for the status reply.
void AgpsUpdate::FormCreate()
{
    created_ = true;
    EpoData.clear();
    state_ = AgpsDialogState{};
    state_.updateEnabled = false;
    state_.closeEnabled = true;
    host_.epoTransfer().ResetDoneState();
    host_.epoTransfer().CnTm_EPO.setInterval(EpoTransfer::FirstInterval);
    TmCkEPOUpdate.start();
    show();
}

void AgpsUpdate::TmCkEPOUpdateTimer()
{
    // Polls until HandleEpoStatus clears the pending flag, then stops and enables both buttons.
    if (EpoStatusPending)
        return;
    TmCkEPOUpdate.stop();
    SetDialogButtons(true);
}

bool AgpsUpdate::HandleEpoStatus(std::string_view sentence)
{
    if (!EpoStatusPending || sentence.find("$PMTK707") == std::string_view::npos)
        return false;
    const std::optional<EpoStatus> status = ParseEpoStatus(sentence);
    if (created_ && status) {
        // Valid days from the set count: 28 sets give 28 / 4 − 0.25 = 6.75.
        EpoValidDays = static_cast<float>(status->sets / 4) - 0.25f;
        // DateTime counts days here: week 2 with 43200 s into it gives GpsEpoch + 14.5.
        EpoStart = GpsEpoch + 7.0 * status->week + status->timeOfWeek / 86400.0;
        ShowEpoValidity(host_.referenceTime());
    }
    // The reply is taken even when it does not parse or the dialog was never created; only the
    // applied values depend on those.
    EpoStatusPending = false;
    if (statusReceived_)
        statusReceived_(status);
    return true;
}

std::string AgpsUpdate::ValidityText(DateTime reference) const
{
    // A start less than one day past the GPS epoch counts as no data.
    if (EpoStart - GpsEpoch < 1.0)
        return "AGPS data is empty !";
    const DateTime end = EpoStart + EpoValidDays;
    if (end <= reference)
        return "AGPS data is out of date !";
    const double left = end - reference;
    // Whole days, then whole hours of the rest: 2.75 days left gives 2 days and floor(0.75 × 24) =
    // 18 hours.
    const int days = static_cast<int>(std::floor(left));
    const int hours = static_cast<int>(std::floor((left - days) * 24.0));
    char text[96];
    std::snprintf(text, sizeof text, "AGPS data is valid for %d day(s) %d hour(s)", days, hours);
    return text;
}

void AgpsUpdate::ShowEpoValidity(DateTime reference)
{
    state_.validity = ValidityText(reference);
    show();
}

void AgpsUpdate::btnUpdateEPOClick()
{
    // One download and one upload at a time.
    if (downloading_ || host_.epoTransfer().Running())
        return;
    const DateTime reference = host_.referenceTime();
    // EpoValidDays > 0 means a status was applied. A start 24 hours back gives 1.0 < 1.083 days,
    // so nothing is downloaded.
    if (EpoValidDays > 0 && reference - EpoStart < FreshDays) {
        InfoBox(prompter_, "AGPS data does not need to update !");
        return;
    }
    if (!host_.portConnected()) {
        // Nothing to upload to: the receiver has gone since the dialog opened.
        WarningBox(prompter_, "Please Open GPS First !!");
        return;
    }
    // Both buttons stay disabled until downloaded() or the upload's end enables them.
    EpoDownloaded = false;
    SetDialogButtons(false);
    DownloadEpoFile();
}

void AgpsUpdate::DownloadEpoFile()
{
    state_.gaugeVisible = true;
    // The gauge counts bytes against the expected file size; progress past it is clamped.
    state_.gaugeMax = static_cast<int>(tarvos::EpoExpectedSize(host_.epoDays()));
    state_.gaugeProgress = 0;
    state_.gaugeColour = DownloadGaugeColour;
    show();
    DownloadEpoData(
        [this](std::int64_t received, std::int64_t) {
            state_.gaugeProgress = static_cast<int>(std::min<std::int64_t>(received, state_.gaugeMax));
            show();
        },
        [this](const EpoDownload& d) { downloaded(d); });
}

void AgpsUpdate::DownloadEpoData(Downloader::Progress progress, std::function<void(const EpoDownload&)> done)
{
    EpoExpectedSize = tarvos::EpoExpectedSize(host_.epoDays());
    EpoData.clear();
    // Each early exit calls done once, with ok false and a message.
    if (!internetConnected_()) {
        EpoDownload d;
        d.message = "Please connect to Internet first !";
        d.icon = BoxIcon::Question;
        done(d);
        return;
    }
    if (!downloader_) {
        EpoDownload d;
        d.message = "No HTTP client";
        done(d);
        return;
    }
    DownloadRequest request;
    request.url = EpoFileUrl(server_, host_.epoDays());
    // One byte more than expected is enough to know the file is wrong.
    request.maxBytes = EpoExpectedSize;
    // Set only once the request goes out. btnOKClick clears it on cancel, since done never runs
    // then.
    downloading_ = true;
    downloader_->get(request, std::move(progress), [this, done = std::move(done)](DownloadResult r) {
        downloading_ = false;
        EpoDownload d;
        // Other failures show a fixed text for 404, else the client's error text. An oversize body
        // keeps its data with an empty message, and ok needs exactly the expected size.
        if (!r.ok && !r.tooLarge) {
            d.message = r.httpStatus == 404 ? std::string("The AGPS data is not available !") : r.errorText;
        } else {
            d.ok = r.ok && r.body.size() == EpoExpectedSize;
            d.data = std::move(r.body);
        }
        done(d);
    });
}

void AgpsUpdate::downloaded(const EpoDownload& d)
{
    EpoData = d.data;
    EpoDownloaded = d.ok;
    if (!EpoDownloaded) {
        EpoData.clear();
        // A failure shows a box only when the download gave a message.
        if (!d.message.empty())
            prompter_.message(d.icon, d.message);
        SetDialogButtons(true);
        return;
    }
    if (!ValidateEpoSize(EpoData.size(), EpoExpectedSize)) {
        SetDialogButtons(true);
        return;
    }
    EpoRecordCount = tarvos::EpoRecordCount(EpoData.size());
    EpoPacketCount = tarvos::EpoPacketCount(EpoData.size());
    StartEpoUpload();
}

void AgpsUpdate::StartEpoUpload()
{
    state_.gaugeVisible = true;
    show();
    const bool started = host_.epoTransfer().Start(
        EpoData,
        [this](int acked, int total) {
            // The end packet's acknowledgement is one step past the data packets.
            state_.gaugeMax = total;
            // The end packet's report is total + 1: with total 10 the last call is (11, 10), shown
            // as 10.
            state_.gaugeProgress = std::min(acked, total);
            state_.gaugeColour = UploadGaugeColour;
            show();
        },
        [this](const EpoTransferResult& result) {
            EpoData.clear();
            if (result.ok) {
                // The success box waits for tmInfo, when the transfer's state is Done.
                tmInfo.start();
                SetDialogButtons(true);
                return;
            }
            // After Stop(), the upload ended by the closing connection shows no box.
            if (!stopping_)
                ErrorBox(prompter_, result.message());
            SetDialogButtons(true);
            if (view_)
                view_->closeAgpsDialog();
        });
    // Start refuses while a transfer runs, when the port is closed, or when the data has no
    // packets; nothing was sent then.
    if (!started) {
        WarningBox(prompter_, "Please Open GPS First !!");
        SetDialogButtons(true);
    }
}

void AgpsUpdate::tmInfoTimer()
{
    // One-shot. Resetting the done state makes the box show once per upload.
    tmInfo.stop();
    EpoTransfer& transfer = host_.epoTransfer();
    if (transfer.EpoTransferState != EpoTransfer::Done)
        return;
    transfer.ResetDoneState();
    InfoBox(prompter_, "Update success !");
}

void AgpsUpdate::Stop()
{
    stopping_ = true;
    btnOKClick();
}

void AgpsUpdate::btnOKClick()
{
    if (downloading_ && downloader_) {
        // A cancelled download never calls done, so the flag and buttons are restored here.
        downloader_->cancel();
        downloading_ = false;
        SetDialogButtons(true);
    }
    host_.epoTransfer().StopTimer();
    if (view_)
        view_->closeAgpsDialog();
}

} // namespace tarvos
