// The AGPS data update of MTK receivers, without the window: the EPO status
// query and its "$PMTK707" reply, how long the receiver's data stays valid,
// the download of a fresh EPO file and its upload (EpoTransfer). The dialog
// TfmEPO only shows AgpsDialogState and hands its two buttons here.
//
//   AGPS button → btnEPOClick: status query sent, dialog shown ("Update" enabled once answered)
//   "Update" → data still fresh? → download (green gauge) → whole file? → upload (yellow gauge)
//            → receiver back in NMEA, status asked again → 300 ms → "Update success !"
//
// Without a window (a headless tool):
//
//     AgpsUpdate& a = core.agps();
//     a.setStatusReceived([](const std::optional<EpoStatus>& s) { ... });
//     a.QueryStatus();                                    // "$PMTK607", the reply comes through the router
//     a.DownloadEpoData([](std::int64_t got, std::int64_t total) { ... },
//                       [](const EpoDownload& d) { ... d.ok, d.message, d.data ... });
//     core.epoTransfer().Start(data, progress, finished);  // see epo_transfer.h
#pragma once

#include "base/downloader.h"
#include "base/colour.h"
#include "base/prompter.h"
#include "base/scheduler.h"
#include "base/settings.h"
#include "families/epo_transfer.h"
#include "families/mtk_binary.h"
#include "util/helpers.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvos {

// What the dialog shows.
struct AgpsDialogState {
    bool updateEnabled = false;   // btnUpdateEPO
    bool closeEnabled = true;     // btnOK
    bool gaugeVisible = false;    // ggEPO
    int gaugeMax = 100;
    int gaugeProgress = 0;
    Rgb gaugeColour{0, 255, 0};
    std::string validity;         // lblEPOddhh
    friend bool operator==(const AgpsDialogState&, const AgpsDialogState&) = default;
};

class AgpsView {
public:
    virtual ~AgpsView() = default;
    virtual void showAgpsDialog(const AgpsDialogState& state) = 0;
    virtual void closeAgpsDialog() = 0;
};

// What the AGPS update needs of the program around it.
class AgpsHost {
public:
    virtual ~AgpsHost() = default;
    virtual bool portConnected() const = 0;
    virtual bool sendBytes(std::string_view bytes) = 0;
    // 7 or 14: the EPO file the receiver takes.
    virtual int epoDays() const = 0;
    // The receiver's UTC while it has a fix, else the computer's clock as UTC.
    virtual DateTime referenceTime() const = 0;
    virtual EpoTransfer& epoTransfer() = 0;
    // Shows the dialog (modal in the program).
    virtual void openAgpsDialog() = 0;
};

// A finished download.
struct EpoDownload {
    bool ok = false;            // exactly the expected size
    std::string message;        // the error box's text; empty when there is none to show
    BoxIcon icon = BoxIcon::Error;
    std::string data;
};

inline constexpr Rgb DownloadGaugeColour{0, 255, 0};
inline constexpr Rgb UploadGaugeColour{255, 255, 128};

class AgpsUpdate {
public:
    AgpsUpdate(Scheduler& scheduler, Prompter& prompter, AgpsHost& host);
    AgpsUpdate(const AgpsUpdate&) = delete;
    AgpsUpdate& operator=(const AgpsUpdate&) = delete;

    void setView(AgpsView* view);
    void setDownloader(Downloader* downloader) { downloader_ = downloader; }
    // Where the EPO files are downloaded from.
    void setServer(EpoServerSettings server) { server_ = std::move(server); }
    // The system reports a usable network.
    void setInternetCheck(std::function<bool()> connected) { internetConnected_ = std::move(connected); }
    // Called with each "$PMTK707" reply taken (empty when its fields are not
    // integers).
    void setStatusReceived(std::function<void(const std::optional<EpoStatus>&)> received)
    {
        statusReceived_ = std::move(received);
    }

    // --- the dialog ---
    // The AGPS button: status query, the dialog created on first use, shown.
    void btnEPOClick();
    void btnUpdateEPOClick();
    // "Close", and the main window's close: any download is dropped, the
    // transfer timer stops, the dialog closes.
    void btnOKClick();
    // The main window closes: as "Close", and an upload that ends because
    // the connection goes shows no box.
    void Stop();
    bool DialogCreated() const { return created_; }
    const AgpsDialogState& dialog() const { return state_; }

    // Offered every routed sentence first; true when it took a "$PMTK707"
    // reply to a pending query.
    bool HandleEpoStatus(std::string_view sentence);
    // The validity text for a reference time (lblEPOddhh).
    std::string ValidityText(DateTime reference) const;
    void ShowEpoValidity(DateTime reference);

    // --- usable without the dialog ---
    // Marks a status query pending and sends "$PMTK607".
    void QueryStatus();
    // Downloads the file for the receiver's EpoDays into memory; done runs
    // once (never when cancelled).
    void DownloadEpoData(Downloader::Progress progress, std::function<void(const EpoDownload&)> done);
    bool Downloading() const { return downloading_; }

    // --- state, named as the rest of the program knows it ---
    bool EpoStatusPending = false;
    DateTime EpoStart = 0;
    float EpoValidDays = 0;
    std::size_t EpoExpectedSize = 0;
    std::string EpoData;
    bool EpoDownloaded = false;
    int EpoRecordCount = 0;
    int EpoPacketCount = 0;
    Timer TmCkEPOUpdate;
    Timer tmInfo;

private:
    void FormCreate();
    void TmCkEPOUpdateTimer();
    void tmInfoTimer();
    void DownloadEpoFile();
    void downloaded(const EpoDownload& d);
    void StartEpoUpload();
    void SetDialogButtons(bool enabled);
    void show();

    Scheduler& scheduler_;
    Prompter& prompter_;
    AgpsHost& host_;
    AgpsView* view_ = nullptr;
    Downloader* downloader_ = nullptr;
    EpoServerSettings server_;
    std::function<bool()> internetConnected_ = [] { return true; };
    std::function<void(const std::optional<EpoStatus>&)> statusReceived_;
    bool created_ = false;
    bool downloading_ = false;
    bool stopping_ = false;
    AgpsDialogState state_;
};

} // namespace tarvos
