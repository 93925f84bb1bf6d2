// The AGPS data update as the program runs it: an identified MTK receiver
// behind the fake port answering the EPO status query, the fake HTTP client,
// the AGPS button, "Update" and "Close", on the fake clock.
#include "families/tests/epo_receiver.h"
#include "testing/core_access.h"
#include "testing/scripted_receiver.h"
#include "testing/fake_downloader.h"

#include <gtest/gtest.h>


using namespace tarvos;
using namespace tarvos::testing;

namespace {

// Keeps the last dialog state the core showed and counts closes, so tests can check buttons, gauge
// and validity text after each step.
class FakeAgpsView : public AgpsView {
public:
    AgpsDialogState state;
    int closes = 0;
    void showAgpsDialog(const AgpsDialogState& s) override { state = s; }
    void closeAgpsDialog() override { ++closes; }
};

// GPS week 2000 second 86400: 2018-05-07 00:00 UTC.
constexpr int Week = 2000;
constexpr int Tow = 86400;
// Weeks count seven days and the TOW is divided by the seconds in a day, so a DateTime is in days:
// DataStart is GpsEpoch plus 14001 days.
const DateTime DataStart = GpsEpoch + 7.0 * Week + Tow / 86400.0;
// A DateTime counts days, so one hour is 1/24 and the minute used below is 1/1440.
constexpr double Hour = 1.0 / 24;

// Builds an EPO status reply: the number of sets, then the GPS week and second of the first set,
// with the remaining fields fixed.
std::string Status(int sets, std::string_view week = "2000", std::string_view tow = "86400")
{
    return Line("PMTK707," + std::to_string(sets) + "," + std::string(week) + "," + std::string(tow) + ",2001,0,0,0,0,0");
}

class Agps : public ::testing::Test, public CoreFixture {
protected:
    void SetUp() override
    {
        // The core's clock reads the fixture's now, so each test picks its reference time by
        // assigning now.
        CoreAccess(*core).utcNow() = [this] { return now; };
        // The reply file is the upload tests' business: none here.
        core->epoTransfer().setCurrentFolder([] { return std::string(); });
        core->epoTransfer().setTempFolder([] { return std::string(); });
        core->agps().setView(&dialog);
        core->agps().setDownloader(&http);
        core->agps().setInternetCheck([this] { return online; });
        core->agps().setServer({.server = "http://127.0.0.1:8080/mirror/"});
        // Without a fix the clock is the reference; the PMTK705 reply must make the receiver
        // EPO-capable with 14 days, which the asserts demand before any test runs.
        rx.fix = false;
        rx.answer("$PMTK605", Line("PMTK705,AXN_3.8_3333_16082200,5632,MC-GG1613,1.0"));
        answerStatus();
        connect();
        rx.run(3000);
        ASSERT_TRUE(core->session().identification().EpoCapable);
        ASSERT_EQ(core->session().identification().EpoDays, 14);
    }
    // Opens the dialog and lets the receiver answer.
    void open()
    {
        // Clears what was written so a test sees only the bytes the button click sends.
        port.takeWritten();
        core->TBTPClick();
        rx.run(500);
    }
    // The receiver answers each status query with statusReply (none when empty).
    void answerStatus()
    {
        rx.onHearing("$PMTK607", [this] {
            // The reply is copied when the query is heard and goes out 60 ms later, so changing
            // statusReply afterwards affects only the next query.
            if (!statusReply.empty())
                scheduler.after(60, [this, reply = statusReply] { rx.send(reply); });
        });
    }
    bool sent(std::string_view what) const { return port.written.find(what) != std::string::npos; }

    // One day into the data: 28 sets last 6.75 days, so 5.75 remain, shown as 5 day(s) 18 hour(s).
    DateTime now = DataStart + 1.0;
    bool online = true;
    std::string statusReply = Status(28);
    ScriptedReceiver rx{*this};
    EpoReceiver epo{*this};
    FakeAgpsView dialog;
    FakeDownloader http;
};

TEST_F(Agps, ButtonAsksForTheStatusAndUpdateWaitsForTheAnswer)
{
    port.takeWritten();
    // With the reply cleared the receiver stays silent, so the dialog's state before any answer
    // can be checked.
    statusReply.clear();
    core->TBTPClick();
    EXPECT_EQ(port.written, EpoStatusQuery);
    EXPECT_EQ(view.agpsDialogs, 1);
    EXPECT_FALSE(dialog.state.updateEnabled) << "disabled until the receiver answers";
    EXPECT_TRUE(dialog.state.closeEnabled);
    EXPECT_FALSE(dialog.state.gaugeVisible);
    EXPECT_EQ(dialog.state.validity, "");
    rx.run(2000);
    EXPECT_FALSE(dialog.state.updateEnabled) << "no reply, no Update";

    // A reply two seconds late is still taken, because the query is still waiting for it.
    port.inject(Status(28));
    rx.run(300);
    EXPECT_TRUE(dialog.state.updateEnabled);
    EXPECT_EQ(dialog.state.validity, "AGPS data is valid for 5 day(s) 18 hour(s)");
    const auto listed = core->listing().lines();
    // Listing lines lack the last two characters of the line sent, so the reply is compared
    // without them.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), Status(28).substr(0, Status(28).size() - 2)), 0)
        << "a taken reply goes no further";

    // Later openings ask again; Update stays available.
    core->agps().btnOKClick();
    EXPECT_EQ(dialog.closes, 1);
    statusReply = Status(28);
    open();
    EXPECT_EQ(view.agpsDialogs, 2);
    EXPECT_TRUE(dialog.state.updateEnabled);
}

TEST_F(Agps, ValidityOfTheReceiversData)
{
    // Each case sets the reference and the reply, then reopens the dialog. Remaining time is cut
    // to whole hours: half an hour left shows 0 hour(s); 56 sets last 13.75 days, so 2.5 days in
    // leaves 11.25, shown as 11 day(s) 6 hour(s).
    const struct {
        const char* name;
        std::string reply;
        DateTime reference;
        std::string text;
    } cases[] = {
        // 28 sets: valid for 7 days less 6 hours from the first set's start.
        {"a day in", Status(28), DataStart + 1.0, "AGPS data is valid for 5 day(s) 18 hour(s)"},
        {"half an hour left", Status(28), DataStart + 6.75 - 0.5 * Hour, "AGPS data is valid for 0 day(s) 0 hour(s)"},
        {"at the end", Status(28), DataStart + 6.75 + 1e-6, "AGPS data is out of date !"},
        {"56 sets", Status(56), DataStart + 2.5, "AGPS data is valid for 11 day(s) 6 hour(s)"},
        {"no data", Line("PMTK707,0,0,0,0,0,0,0,0,0"), DataStart, "AGPS data is empty !"},
    };
    for (const auto& c : cases) {
        now = c.reference;
        statusReply = c.reply;
        open();
        EXPECT_EQ(dialog.state.validity, c.text) << c.name;
    }
}

TEST_F(Agps, StatusRepliesTakenOnlyWhenAsked)
{
    open();
    ASSERT_EQ(dialog.state.validity, "AGPS data is valid for 5 day(s) 18 hour(s)");
    // Not asked for: listed like any sentence, nothing changes.
    const std::string unasked = Status(56);
    port.inject(unasked);
    rx.run(300);
    const auto& lines = core->listing().lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), unasked.substr(0, unasked.size() - 2)), lines.end());
    EXPECT_EQ(dialog.state.validity, "AGPS data is valid for 5 day(s) 18 hour(s)");

    // A reply with a field that is not an integer changes nothing but ends the wait.
    statusReply = Status(56, "20x0");
    open();
    EXPECT_FALSE(core->agps().EpoStatusPending);
    EXPECT_EQ(dialog.state.validity, "AGPS data is valid for 5 day(s) 18 hour(s)");
}

TEST_F(Agps, ReferenceIsTheReceiversTimeWithAFixAndTheClockWithout)
{
    // The receiver's data starts a day before the time its RMC sentences
    // carry (2011-05-28 09:27:50 UTC): GPS week 1637, second 466070.
    statusReply = Status(28, "1637", "466070");
    // Second 466070 is 5 days 9:27:50 into week 1637, so the data starts exactly one day before
    // receiverTime.
    const DateTime receiverTime = EncodeDateTime(2011, 5, 28, 9, 27, 50);
    // With a fix the receiver's time counts, not the computer's clock.
    rx.fix = true;
    // The clock runs three days ahead of the receiver, so the two references give different
    // answers.
    now = receiverTime + 3.0;
    rx.run(1500);
    ASSERT_TRUE(decoder.FixValid);
    open();
    // Reference receiverTime is one day in: 6.75 - 1 = 5.75 days.
    EXPECT_EQ(dialog.state.validity, "AGPS data is valid for 5 day(s) 18 hour(s)");
    // Without one the clock counts.
    rx.fix = false;
    rx.run(1500);
    ASSERT_FALSE(decoder.FixValid);
    open();
    // Reference now is four days in: 6.75 - 4 = 2.75 days, 2 day(s) 18 hour(s).
    EXPECT_EQ(dialog.state.validity, "AGPS data is valid for 2 day(s) 18 hour(s)");
}

TEST_F(Agps, FreshDataIsNotReplaced)
{
    // The limit lies 26 hours after the data start: a minute before it Update only shows the
    // no-update box, a minute after it downloads.
    const struct {
        DateTime reference;
        bool downloads;
    } cases[] = {
        {DataStart + 26 * Hour - 1.0 / 1440, false},
        {DataStart + 26 * Hour + 1.0 / 1440, true},
    };
    for (const auto& c : cases) {
        now = c.reference;
        open();
        prompter.shown.clear();
        http.requests.clear();
        core->agps().btnUpdateEPOClick();
        // A failure prints the hours since the data start.
        EXPECT_EQ(!http.requests.empty(), c.downloads) << (c.reference - DataStart) * 24;
        EXPECT_EQ(prompter.showedText("AGPS data does not need to update !"), !c.downloads);
        // A 404 ends the running download so the next case can start another.
        if (http.running())
            http.answer(404, "");
    }
}

// One failing download: whether the internet check passes, the HTTP status, error text and body
// size given to the fake client, and the box expected.
struct DownloadCase {
    const char* name;
    bool online;
    int status;
    std::string errorText;
    std::size_t size;
    std::string message;   // the box shown, "" for none
    BoxIcon icon;
};

// Lets gtest print a case by its name.
std::ostream& operator<<(std::ostream& os, const DownloadCase& c) { return os << c.name; }

class AgpsDownload : public Agps, public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(AgpsDownload, FailsWithItsMessageAndSendsNothing)
{
    const DownloadCase& c = GetParam();
    now = DataStart + 3.0;
    online = c.online;
    open();
    port.takeWritten();
    prompter.shown.clear();
    core->agps().btnUpdateEPOClick();
    if (c.online) {
        ASSERT_EQ(http.requests.size(), 1u);
        EXPECT_FALSE(dialog.state.updateEnabled) << "buttons disabled while downloading";
        EXPECT_FALSE(dialog.state.closeEnabled);
        EXPECT_TRUE(dialog.state.gaugeVisible);
        EXPECT_EQ(dialog.state.gaugeColour, DownloadGaugeColour);
        // The gauge spans the 14-day file's 107520 bytes.
        EXPECT_EQ(dialog.state.gaugeMax, 107520);
        // The error cases have size 0, which makes EpoFile return an empty body.
        http.answer(c.status, EpoFile(c.size), c.errorText);
    } else {
        EXPECT_TRUE(http.requests.empty());
    }
    rx.run(2000);
    if (c.message.empty()) {
        EXPECT_TRUE(prompter.shown.empty());
    } else {
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].text, c.message);
        EXPECT_EQ(prompter.shown[0].icon, c.icon);
    }
    EXPECT_TRUE(dialog.state.updateEnabled);
    EXPECT_TRUE(dialog.state.closeEnabled);
    EXPECT_EQ(port.written.find("$PMTK253"), std::string::npos) << "nothing sent to the receiver";
    EXPECT_TRUE(epo.sequences.empty());
    EXPECT_FALSE(core->agps().EpoDownloaded);
    EXPECT_TRUE(core->portConnected());
    EXPECT_EQ(dialog.closes, 0);
}

// Offline makes no request and asks a question; a 404 gets its own text; other failures show the
// client's error text. Bodies one byte off 107520, or of the 7-day size, fail without any box.
const DownloadCase Downloads[] = {
    {"Offline", false, 0, "", 0, "Please connect to Internet first !", BoxIcon::Question},
    {"NotFound", true, 404, "Server replied: File not here", 0, "The AGPS data is not available !", BoxIcon::Error},
    {"ServerError", true, 500, "Internal Server Error", 0, "Internal Server Error", BoxIcon::Error},
    {"Refused", true, 0, "Connection refused", 0, "Connection refused", BoxIcon::Error},
    {"OneByteShort", true, 200, "", 107519, "", BoxIcon::Error},
    {"OneByteLong", true, 200, "", 107521, "", BoxIcon::Error},
    {"SevenDayFile", true, 200, "", 53760, "", BoxIcon::Error},
};
// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(Faults, AgpsDownload, ::testing::ValuesIn(Downloads),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Agps, TheReceiversDayCountPicksTheFile)
{
    now = DataStart + 3.0;
    open();
    core->agps().btnUpdateEPOClick();
    ASSERT_EQ(http.requests.size(), 1u);
    // The server folder plus EPO/MTK14.EPO, picked by the identified 14-day count.
    EXPECT_EQ(http.requests[0].url, "http://127.0.0.1:8080/mirror/EPO/MTK14.EPO");
    EXPECT_EQ(http.requests[0].accept, "text/html, */*");
    EXPECT_EQ(http.requests[0].connectTimeoutMs, 15000);
    EXPECT_EQ(http.requests[0].readTimeoutMs, 15000);
    EXPECT_EQ(http.requests[0].maxBytes, 107520u);
    http.answer(404, "");

    // A receiver with 7 days of EPO takes the other file.
    rx.clearRules();
    rx.answer("$PMTK605", Line("PMTK705,AXN_1.30,0000,MC-1010,1.0"));
    answerStatus();
    // connect() toggles the connection: the first call closes it, the second reconnects and
    // identifies again under the new rules.
    connect();
    connect();
    rx.run(3000);
    ASSERT_EQ(core->session().identification().EpoDays, 7);
    open();
    core->agps().btnUpdateEPOClick();
    ASSERT_EQ(http.requests.size(), 2u);
    EXPECT_EQ(http.requests[1].url, "http://127.0.0.1:8080/mirror/EPO/MTK7d.EPO");
    // Seven days take the smaller file, capped at 53760 bytes, half the 14-day size.
    EXPECT_EQ(http.requests[1].maxBytes, 53760u);
}

TEST_F(Agps, UpdateDownloadsUploadsAndReadsTheStatusAgain)
{
    now = DataStart + 3.0;
    open();
    core->agps().btnUpdateEPOClick();
    ASSERT_TRUE(http.running());
    // A full 14-day body yields 1792 records in 598 packets.
    http.answer(200, EpoFile(Epo14DaySize));
    EXPECT_TRUE(core->agps().EpoDownloaded);
    EXPECT_EQ(core->agps().EpoPacketCount, 598);
    EXPECT_EQ(core->agps().EpoRecordCount, 1792);
    // The receiver's next status shows the new data.
    statusReply = Status(56, "2000", "259200");
    port.takeWritten();
    int shownYellow = 0;
    // Up to 4000 steps of 10 ms (40 s) until the success box; upload-colour gauge steps are
    // counted, and every 400th step checks Close while that colour shows.
    for (int i = 0; i < 4000 && !prompter.showedText("Update success !"); ++i) {
        rx.run(10);
        if (dialog.state.gaugeColour == UploadGaugeColour && dialog.state.gaugeVisible)
            ++shownYellow;
        if (i % 400 == 0 && dialog.state.gaugeColour == UploadGaugeColour) {
            EXPECT_FALSE(dialog.state.closeEnabled) << "no Close while uploading";
        }
    }
    ASSERT_TRUE(prompter.showedText("Update success !"));
    EXPECT_GT(shownYellow, 0);
    // 598 data packets plus the end packet.
    EXPECT_EQ(epo.sequences.size(), 599u);
    EXPECT_EQ(dialog.state.gaugeMax, 598);
    EXPECT_EQ(dialog.state.gaugeProgress, 598);
    EXPECT_TRUE(dialog.state.updateEnabled);
    EXPECT_TRUE(dialog.state.closeEnabled);
    EXPECT_EQ(dialog.closes, 0);
    EXPECT_TRUE(sent(EpoStatusQuery)) << "the status is asked for again";
    // Time for the re-asked status to arrive; now lies a day after the new start, so 56 sets leave
    // 13.75 - 1 = 12.75 days.
    rx.run(500);
    // 56 sets from two days after the old start.
    EXPECT_EQ(dialog.state.validity, "AGPS data is valid for 12 day(s) 18 hour(s)");
    EXPECT_EQ(core->epoTransfer().EpoTransferState, EpoTransfer::Idle);
    EXPECT_TRUE(core->portConnected());
    EXPECT_FALSE(core->timersStopped());
}

TEST_F(Agps, ARejectedPacketClosesTheConnectionAndTheDialog)
{
    now = DataStart + 3.0;
    // The fake receiver refuses packet 5, so the message names packet 005.
    epo.fault = EpoReceiver::Fault::Reject;
    epo.faultPacket = 5;
    open();
    core->agps().btnUpdateEPOClick();
    http.answer(200, EpoFile(Epo14DaySize));
    rx.run(3000);
    EXPECT_TRUE(prompter.showedText("---- [EPO Terminate !] at EPO Pkt :005"));
    EXPECT_EQ(dialog.closes, 1);
    EXPECT_TRUE(dialog.state.updateEnabled);
    EXPECT_TRUE(dialog.state.closeEnabled);
    // A refused packet ends the connection, and the dialog closes with it.
    EXPECT_FALSE(core->portConnected());
    EXPECT_FALSE(prompter.showedText("Update success !"));
}

TEST_F(Agps, CloseDropsARunningDownload)
{
    now = DataStart + 3.0;
    open();
    core->agps().btnUpdateEPOClick();
    ASSERT_TRUE(http.running());
    // Close during the download cancels the request once and closes the dialog.
    core->agps().btnOKClick();
    EXPECT_EQ(http.cancels, 1);
    EXPECT_EQ(dialog.closes, 1);
    EXPECT_FALSE(core->agps().Downloading());
    EXPECT_TRUE(dialog.state.updateEnabled);
}

TEST_F(Agps, ClosingTheProgramDuringAnUploadEndsItQuietly)
{
    now = DataStart + 3.0;
    open();
    core->agps().btnUpdateEPOClick();
    http.answer(200, EpoFile(Epo14DaySize));
    rx.run(1500);
    ASSERT_TRUE(core->epoTransfer().Running());
    prompter.shown.clear();
    // The main window's close: the dialog stops, then the connection closes.
    core->agps().Stop();
    // Toggles the connection off in the middle of the upload.
    connect();
    rx.run(1000);
    EXPECT_FALSE(core->epoTransfer().Running());
    EXPECT_FALSE(core->portConnected());
    // The streamed text names the first box if one did appear.
    EXPECT_TRUE(prompter.shown.empty()) << prompter.shown.front().text;
    EXPECT_GE(dialog.closes, 1);
}

} // namespace
