/*
 * Drives the core through a fixture holding a test port, view, prompter, scheduler and decoder to
 * check connecting and disconnecting. It covers the rate and status shown on open, the message
 * shown when an open fails, pause, and the reset of per-connection and decoder state on reconnect.
 * The fixture's connect() toggles the connection, so two calls in a row disconnect and connect
 * again. CoreAccess reaches timers and fields the core keeps internal. The last test checks
 * connect and disconnect requests queued behind the open button's click.
 */
#include "testing/core_fixture.h"
#include "testing/scripted_receiver.h"

#include <gtest/gtest.h>

using namespace tarvos;
using namespace tarvos::testing;

namespace {

// Inheriting both gives each test its own fresh CoreFixture with the core, port and view members
// used unqualified below.
class Connection : public ::testing::Test, public CoreFixture {};

// status[2] carries the connection text and status[3] the receiver family, which reads "UNKNOW"
// until identification. timerC must run from the open, while tm1s must wait for the first data.
TEST_F(Connection, ConnectOpensAtTheSelectedRateAndShowsTheOpenState)
{
    core->portSelection().selectBaudByText("921600");
    connect();
    ASSERT_TRUE(core->portConnected());
    EXPECT_EQ(port.baudRate(), 921600);
    EXPECT_EQ(port.portName(), "ttyUSB0");
    EXPECT_EQ(view.status[2], "Open (ttyUSB0,921600 bps)");
    EXPECT_TRUE(view.raised[2]);
    EXPECT_EQ(view.status[3], "UNKNOW");
    EXPECT_EQ(view.caption, "KESTRIN Tarvos V:0.89x");
    EXPECT_TRUE(CoreAccess(*core).timerC().running());
    EXPECT_FALSE(CoreAccess(*core).tm1s().running()) << "the supervisor starts with data or a quiet spell";
    EXPECT_EQ(view.controls.openImage, 0);
    EXPECT_EQ(view.controls.openHint, "Disconnect");
    EXPECT_TRUE(view.controls.openEnabled);
    EXPECT_TRUE(view.controls.pauseEnabled);
    EXPECT_FALSE(view.controls.loadLogVisible);
    EXPECT_FALSE(view.controls.hotStartEnabled) << "restarts wait for identification";
}

// The button stays disabled for exactly 50 ms of scheduler time: at 49 ms it is still off, and the
// 50th millisecond re-enables it.
TEST_F(Connection, OpenButtonIsDisabledWhileTheClickFinishes)
{
    core->TBOpenClick();
    EXPECT_FALSE(view.controls.openEnabled);
    scheduler.advance(49);
    EXPECT_FALSE(view.controls.openEnabled);
    scheduler.advance(1);
    EXPECT_TRUE(view.controls.openEnabled);
}

// The open fails because the port left after listing. The list is refreshed from existingPorts,
// and since ttyUSB1 is no longer in it the selection becomes -1. The open button shows its
// unpressed image and timerC is not started.
TEST_F(Connection, PortUnpluggedAfterListingFailsWithErrorAndRefreshedList)
{
    core->portSelection().selectPort(1);                    // ttyUSB1
    port.existingPorts = {"ttyUSB0"};       // ...which has gone since the list was made
    connect();
    EXPECT_FALSE(core->portConnected());
    EXPECT_TRUE(prompter.showedText("ttyUSB1 Connection Error !\nNo such device."));
    EXPECT_EQ(view.status[2], "Connection Fail");
    EXPECT_EQ(view.ports, (std::vector<std::string>{"ttyUSB0"}));
    EXPECT_EQ(view.selectedPort, -1);
    EXPECT_EQ(view.controls.openImage, 1);
    EXPECT_FALSE(view.controls.openDown);
    EXPECT_FALSE(CoreAccess(*core).timerC().running());
}

// After the refresh the selection follows the port by name, so ttyUSB1 moves from index 1 to index
// 2.
TEST_F(Connection, FailedOpenKeepsTheSelectionWhenThePortStillExists)
{
    core->portSelection().selectPort(1);   // ttyUSB1
    // The refreshed list has it at another place; it is busy.
    port.existingPorts = {"ttyACM0", "ttyUSB0", "ttyUSB1"};
    port.openRefusal = "The port is busy: another program holds it.";
    connect();
    EXPECT_FALSE(core->portConnected());
    EXPECT_EQ(view.ports, (std::vector<std::string>{"ttyACM0", "ttyUSB0", "ttyUSB1"}));
    EXPECT_EQ(view.selectedPort, 2);
    EXPECT_EQ(core->portSelection().selectedPortName(), "ttyUSB1");
}

// Each case builds its own fixture so the prompter has shown exactly one box. The box text always
// starts with the port name, so with no port it begins with a space. In every case the port's open
// count stays 0 and timerC does not run.
TEST_F(Connection, EveryFailedConnectShowsWhyAndOpensNothing)
{
    struct Case {
        const char* what;
        std::vector<std::string> ports;   // the port list, the first selected
        int baudIndex;                    // -1: no rate selected
        std::vector<int> refusedRates;
        std::string refusal;
        std::string box;
    };
    const Case cases[] = {
        {"no port", {}, 2, {}, "", " Connection Error !\nNo port is selected."},
        {"a rate that is not offered", {"ttyUSB0"}, -1, {}, "", "ttyUSB0 Connection Error !\nNo baud rate is selected."},
        {"a rate the port refuses", {"ttyUSB0"}, 9, {921600}, "",
         "ttyUSB0 Connection Error !\nThe port does not take 921600 baud."},
        {"the port refuses the open", {"ttyUSB0"}, 2, {}, "The port is busy: another program holds it.",
         "ttyUSB0 Connection Error !\nThe port is busy: another program holds it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CoreFixture f;
        // The port starts at 38400 as if restored from settings, so a rate left over from before
        // cannot be mistaken for one set by this connect.
        ASSERT_TRUE(f.port.setBaudRate(38400));   // what the port had before, from the settings file
        f.port.existingPorts = c.ports;
        f.port.refusedRates = c.refusedRates;
        f.port.openRefusal = c.refusal;
        f.core->portSelection().setPortList(c.ports, 0);
        f.core->portSelection().selectBaud(c.baudIndex);
        f.connect();
        EXPECT_FALSE(f.core->portConnected());
        EXPECT_FALSE(f.port.isOpen());
        EXPECT_EQ(f.port.openCount, 0);
        ASSERT_EQ(f.prompter.shown.size(), 1u);
        EXPECT_EQ(f.prompter.shown[0].text, c.box);
        EXPECT_EQ(f.view.status[2], "Connection Fail");
        EXPECT_FALSE(CoreAccess(*f.core).timerC().running());
    }
}

// Disconnecting while paused leaves the pause button up and disabled. The next connect starts
// unpaused, because pause is not carried over.
TEST_F(Connection, PauseThenDisconnectLeavesPauseUpAndDisabledAndReconnectIsNotPaused)
{
    connect();
    core->TBPauseClick(true);
    EXPECT_TRUE(core->session().paused());
    EXPECT_EQ(view.status[2], "Pause (ttyUSB0,9600 bps)");
    EXPECT_FALSE(view.controls.sendEnabled);
    connect();   // disconnect
    EXPECT_FALSE(core->portConnected());
    EXPECT_FALSE(view.controls.pauseDown);
    EXPECT_FALSE(view.controls.pauseEnabled);
    EXPECT_EQ(view.status[2], "ttyUSB0 Close");
    EXPECT_FALSE(view.raised[2]);
    EXPECT_EQ(view.status[3], "UNKNOW");
    EXPECT_TRUE(view.controls.loadLogVisible);
    connect();
    EXPECT_TRUE(core->portConnected());
    EXPECT_FALSE(core->session().paused());
}

// Unpausing must restore the send controls and the command box colours set on connect, not only
// the status text.
TEST_F(Connection, UnpauseRestoresTheConnectedControls)
{
    connect();
    core->TBPauseClick(true);
    core->TBPauseClick(false);
    EXPECT_FALSE(core->session().paused());
    EXPECT_EQ(view.status[2], "Open (ttyUSB0,9600 bps)");
    EXPECT_TRUE(view.controls.sendEnabled);
    EXPECT_TRUE(view.controls.commandBoxEnabled);
    EXPECT_EQ(view.controls.commandBoxColor, (Rgb{185, 255, 255}));
    EXPECT_EQ(view.controls.commandLabelColor, (Rgb{255, 179, 179}));
}

// Disconnecting in this edition switches the session to User, re-enables the log control and
// empties the listing.
TEST_F(Connection, DisconnectInTheBrisanteEditionReenablesLoggingAndBecomesUser)
{
    connect();
    CoreAccess(*core).CurrentEdition() = TEdition::Brisante;
    CoreAccess(*core).Controls().logEnabled = false;
    core->AddListingLine("x");
    connect();
    EXPECT_EQ(core->session().edition(), TEdition::User);
    EXPECT_TRUE(view.controls.logEnabled);
    EXPECT_EQ(core->listing().size(), 0u);
}

// After data has arrived the port vanishes; within 100 ms the core closes, stops both timers, and
// does not open the port again.
TEST_F(Connection, VanishedPortEndsInTheDisconnectActionOnce)
{
    connect();
    port.inject("$GPGGA");
    scheduler.advance(70);
    port.vanish();
    scheduler.advance(100);
    EXPECT_FALSE(core->portConnected());
    EXPECT_EQ(view.status[2], "ttyUSB0 Close");
    EXPECT_FALSE(CoreAccess(*core).timerC().running());
    EXPECT_FALSE(CoreAccess(*core).tm1s().running());
    EXPECT_EQ(port.openCount, 1) << "no reconnect attempt";
}

// Two toggles after data and a checked no-checksum box must bring back start values. Seconds
// return to 0 and version queries to 0. The listing stays quiet until 5. The receive text is empty
// and the receive buffer's read and write positions are equal. The family is unknown and not
// recognised.
TEST_F(Connection, ConnectResetsThePerConnectionState)
{
    connect();
    port.inject(Nmea("GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,") + "\r\n");
    scheduler.advance(3000);
    EXPECT_GT(core->session().seconds(), 0);
    core->setNoChecksum(true);
    connect();
    connect();
    EXPECT_FALSE(view.controls.noChecksumChecked);
    EXPECT_EQ(core->session().seconds(), 0);
    EXPECT_EQ(core->session().identification().VersionQueryCount, 0);
    EXPECT_EQ(CoreAccess(*core).ListingQuietUntil(), 5);
    EXPECT_TRUE(CoreAccess(*core).ReceiveText().empty());
    EXPECT_EQ(CoreAccess(*core).RxReadPos(), CoreAccess(*core).RxWritePos());
    EXPECT_EQ(core->session().family(), TChipFamily::Unknow);
    EXPECT_FALSE(core->session().recognised());
}

// The receiver's family has one record: found by identification, still the
// last receiver's after a disconnect (its lines stay in the listing, coloured
// as that family's), and unknown from the next connect until that receiver
// answers.
TEST_F(Connection, TheFamilyIsKeptAfterADisconnectAndForgottenAtTheNextConnect)
{
    // The scripted receiver replies to the identification query, and run(3000) gives the core time
    // to send the query and take the reply.
    ScriptedReceiver rx(*this);
    rx.answer("$PLTCM,V", Line("PLTCM,V,\"VZTMC_V2.10\",20120312"));
    connect();
    rx.run(3000);
    ASSERT_EQ(core->session().identification().family(), TChipFamily::TMC);

    // The button's click disconnects once the 200 ms run lets it finish; the identified family
    // must still be there.
    core->TBOpenClick();
    rx.run(200);
    ASSERT_FALSE(core->portConnected());
    EXPECT_EQ(core->session().identification().family(), TChipFamily::TMC);

    // Reconnecting clears the family at once, and the same reply sets it again.
    connect();
    ASSERT_TRUE(core->portConnected());
    EXPECT_EQ(core->session().identification().family(), TChipFamily::Unknow);
    rx.run(3000);
    EXPECT_EQ(core->session().identification().family(), TChipFamily::TMC);
}

// Two batches of sentences give a valid fix and three GSA satellites. Only then does the toggle
// pair show the reset: GsaModeText returns to "A", not to empty, and every seen-kind flag clears.
TEST_F(Connection, ReconnectStartsTheDecoderFromItsStartValues)
{
    connect();
    receive(Nmea("GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,") + "\r\n");
    receive(Nmea("GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,") + "\r\n" +
            Nmea("GPGSA,M,3,01,02,03,,,,,,,,,,2.5,1.5,2.0") + "\r\n" +
            Nmea("GPRMC,092751.000,A,5321.6802,N,00630.3372,W,0.02,31.66,280511,,,A") + "\r\n");
    ASSERT_TRUE(decoder.FixValid);
    ASSERT_EQ(decoder.GsaPrnCount, 3);
    connect();   // disconnect
    connect();   // and connect again

    // What a program that has just started holds.
    EXPECT_FALSE(decoder.FixValid);
    EXPECT_EQ(decoder.LastUtcText, "");
    EXPECT_EQ(decoder.PdopValue, 0.0f);
    EXPECT_EQ(decoder.HdopValue, 0.0f);
    EXPECT_EQ(decoder.VdopValue, 0.0f);
    EXPECT_EQ(decoder.GsaModeText, "A");
    EXPECT_EQ(decoder.GsaFixType, 0);
    EXPECT_EQ(decoder.GsaPrnCount, 0);
    EXPECT_EQ(decoder.SatBase, 0);
    EXPECT_EQ(decoder.LastSentenceKind, TSentenceKind::NIL);
    EXPECT_FALSE(decoder.RepeatedGsa);
    for (bool seen : decoder.SeenKinds)
        EXPECT_FALSE(seen);
}

} // namespace

// A connect or disconnect asked for while the button's click still finishes
// waits for it, then ends in the state it asked for, whatever the click did;
// its done runs either way.
TEST(ConnectionRequests, EndInTheStateAskedForWhenQueuedBehindTheButton)
{
    // connectedFirst decides what the button's click does (connect or disconnect); askConnect
    // decides the request queued behind it.
    struct Case {
        const char* name;
        bool connectedFirst;   // before the button is clicked
        bool askConnect;       // connectReceiver, else disconnectReceiver
    };
    const Case cases[] = {
        {"connect behind the button's connect", false, true},
        {"disconnect behind the button's connect", false, false},
        {"connect behind the button's disconnect", true, true},
        {"disconnect behind the button's disconnect", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoreFixture f;
        if (c.connectedFirst) {
            f.connect();
            ASSERT_TRUE(f.core->portConnected());
        }
        f.core->TBOpenClick();
        // The request must be made while the click is still in progress so that it has to wait
        // behind the click.
        ASSERT_TRUE(f.core->clickInProgress());
        bool done = false;
        if (c.askConnect)
            f.core->connectReceiver([&] { done = true; });
        else
            f.core->disconnectReceiver([&] { done = true; });
        // 500 ms lets the click and the queued request both finish. The end state must match the
        // request, not the click, and done must have run.
        f.scheduler.advance(500);
        EXPECT_TRUE(done);
        EXPECT_EQ(f.core->portConnected(), c.askConnect);
        EXPECT_EQ(f.port.isOpen(), c.askConnect);
        EXPECT_FALSE(f.core->clickInProgress());
    }
}
