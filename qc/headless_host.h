// What the core needs around it when there is no window: a view that keeps
// what the core would show, a prompter that answers its questions from the
// command line, a serial port wrapper that remembers why the port would not
// open or was lost and how many bytes came in, an AGPS dialog that is never
// drawn, and a downloader wrapper that times the EPO download.
#pragma once

#include "base/downloader.h"
#include "core/main_view.h"
#include "base/prompter.h"
#include "base/scheduler.h"
#include "base/serial_port.h"
#include "families/agps_update.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvos {

// The main window's view without a window. The QC panel counts as shown,
// so the core reports the version it read and, when a version is expected,
// its verdict, exactly as the panel would show them.
class HeadlessView : public MainView {
public:
    explicit HeadlessView(std::optional<std::string> expectedVersion) : expected_(std::move(expectedVersion)) {}

    void setStatusText(int panel, const std::string& text) override
    {
        if (panel >= 0 && panel < static_cast<int>(status_.size()))
            status_[static_cast<std::size_t>(panel)] = text;
    }
    void setStatusRaised(int, bool) override {}
    void setDataLamp(bool, bool) override {}
    void setCaption(const std::string& caption) override { caption_ = caption; }
    void applyControls(const ControlStates&) override {}
    void showPorts(const std::vector<std::string>&, int) override {}
    void showBaud(int) override {}
    void showCommandBox(const std::string&, const std::vector<std::string>&) override {}
    bool qcPanelVisible() const override { return true; }
    QcInputs qcInputs() const override
    {
        return QcInputs{true, expected_.has_value(), expected_.value_or(std::string())};
    }
    void showQcVersion(const std::string& version) override { qcVersion_ = version; }
    void showQcVerdict(QcVerdict verdict) override { verdict_ = verdict; }
    void clearQcPanel() override
    {
        qcVersion_.reset();
        verdict_.reset();
    }
    void sentenceDecoded(TSentenceKind kind) override
    {
        if (decoded)
            decoded(kind);
    }
    // Each sentence the core decoded, once the decoder holds it.
    std::function<void(TSentenceKind)> decoded;

    const std::string& statusText(int panel) const { return status_[static_cast<std::size_t>(panel)]; }
    const std::string& caption() const { return caption_; }
    // The version the QC panel shows once the receiver is identified.
    const std::optional<std::string>& qcVersion() const { return qcVersion_; }
    const std::optional<QcVerdict>& verdict() const { return verdict_; }

private:
    std::optional<std::string> expected_;
    std::array<std::string, 16> status_;
    std::string caption_;
    std::optional<std::string> qcVersion_;
    std::optional<QcVerdict> verdict_;
};

// Answers the one question the core asks on its own (a receiver in SiRF
// binary mode: switch it to NMEA?) as the command line says, and keeps the
// messages it would have shown. Answers come on the next turn of the event
// loop, as a message box's would.
class HeadlessPrompter : public Prompter {
public:
    HeadlessPrompter(Scheduler& scheduler, bool switchSirfToNmea)
        : scheduler_(scheduler), switchSirfToNmea_(switchSirfToNmea)
    {
    }

    void confirm(const std::string& text, std::function<void(bool)> answer) override
    {
        ++questions_;
        messages_.push_back(text);
        const bool yes = switchSirfToNmea_;
        scheduler_.after(0, [answer = std::move(answer), yes] { answer(yes); });
    }
    void message(BoxIcon, const std::string& text, std::function<void()> done) override
    {
        messages_.push_back(text);
        if (done)
            scheduler_.after(0, std::move(done));
    }
    void inputText(const std::string&, const std::string&, bool,
                   std::function<void(std::optional<std::string>)> answer) override
    {
        scheduler_.after(0, [answer = std::move(answer)] { answer(std::nullopt); });
    }

    int questions() const { return questions_; }
    const std::vector<std::string>& messages() const { return messages_; }

private:
    Scheduler& scheduler_;
    bool switchSirfToNmea_;
    int questions_ = 0;
    std::vector<std::string> messages_;
};

// Passes everything to the real port and remembers what a report needs.
class ObservedPort : public SerialPort {
public:
    ObservedPort(SerialPort& port, Scheduler& scheduler) : port_(port), scheduler_(scheduler) {}

    void setPortName(const std::string& name) override { port_.setPortName(name); }
    std::string portName() const override { return port_.portName(); }
    bool setBaudRate(int baud) override { return port_.setBaudRate(baud); }
    int baudRate() const override { return port_.baudRate(); }
    bool canChangeRate() const override { return port_.canChangeRate(); }
    bool open(std::string& errorText) override
    {
        const bool ok = port_.open(errorText);
        if (!ok)
            openError_ = errorText;
        return ok;
    }
    void close() override { port_.close(); }
    bool isOpen() const override { return port_.isOpen(); }
    int write(std::string_view bytes) override { return port_.write(bytes); }
    std::string read(int maxCount) override
    {
        std::string bytes = port_.read(maxCount);
        if (!bytes.empty()) {
            bytesRead_ += bytes.size();
            lastDataMs_ = scheduler_.nowMs();
        }
        return bytes;
    }
    int bytesAvailable() const override { return port_.bytesAvailable(); }
    void setReceivedHandler(ReceivedHandler handler) override { port_.setReceivedHandler(std::move(handler)); }
    ReceivedHandler receivedHandler() const override { return port_.receivedHandler(); }
    void setLostHandler(LostHandler handler) override
    {
        if (!handler) {
            port_.setLostHandler({});
            return;
        }
        port_.setLostHandler([this, handler = std::move(handler)](const std::string& reason) {
            lostReason_ = reason;
            handler(reason);
        });
    }
    unsigned lineErrors() const override { return port_.lineErrors(); }
    void clearLineErrors() override { port_.clearLineErrors(); }

    const std::string& openError() const { return openError_; }
    const std::string& lostReason() const { return lostReason_; }
    std::uint64_t bytesRead() const { return bytesRead_; }
    // When bytes last came in; empty before the first.
    std::optional<std::int64_t> lastDataMs() const { return lastDataMs_; }

private:
    SerialPort& port_;
    Scheduler& scheduler_;
    std::optional<std::int64_t> lastDataMs_;
    std::string openError_;
    std::string lostReason_;
    std::uint64_t bytesRead_ = 0;
};

// The AGPS dialog without a window: it is told of every change of what the
// dialog would show.
class HeadlessAgpsView : public AgpsView {
public:
    void showAgpsDialog(const AgpsDialogState&) override
    {
        if (changed)
            changed();
    }
    void closeAgpsDialog() override {}

    std::function<void()> changed;
};

// Passes the GET to the real downloader and remembers when it began and
// ended and how many bytes came.
class ObservedDownloader : public Downloader {
public:
    ObservedDownloader(Downloader& downloader, Scheduler& scheduler) : downloader_(downloader), scheduler_(scheduler) {}

    void get(const DownloadRequest& request, Progress progress, Done done) override
    {
        startedMs_ = scheduler_.nowMs();
        endedMs_.reset();
        bodySize_ = 0;
        downloader_.get(request, std::move(progress), [this, done = std::move(done)](DownloadResult result) {
            endedMs_ = scheduler_.nowMs();
            bodySize_ = result.body.size();
            done(std::move(result));
        });
    }
    void cancel() override { downloader_.cancel(); }

    std::int64_t startedMs() const { return startedMs_; }
    // When the last GET ended; empty while it runs or when none ended.
    std::optional<std::int64_t> endedMs() const { return endedMs_; }
    std::size_t bodySize() const { return bodySize_; }

private:
    Downloader& downloader_;
    Scheduler& scheduler_;
    std::int64_t startedMs_ = 0;
    std::optional<std::int64_t> endedMs_;
    std::size_t bodySize_ = 0;
};

} // namespace tarvos
