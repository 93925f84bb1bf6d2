#include "testing/core_fixture.h"

#include <gtest/gtest.h>

using namespace tarvos;
using namespace tarvos::testing;

namespace {

class Connection : public ::testing::Test, public CoreFixture {};

TEST_F(Connection, ConnectOpensAtTheSelectedRateAndShowsTheOpenState)
{
    core->selectBaudByText("921600");
    connect();
    ASSERT_TRUE(core->PortConnected);
    EXPECT_EQ(port.baudRate(), 921600);
    EXPECT_EQ(port.portName(), "ttyUSB0");
    EXPECT_EQ(view.status[2], "Open (ttyUSB0,921600 bps)");
    EXPECT_TRUE(view.raised[2]);
    EXPECT_EQ(view.status[3], "UNKNOW");
    EXPECT_EQ(view.caption, "KESTRIN Tarvos V:0.89x");
    EXPECT_TRUE(core->timerC().running());
    EXPECT_FALSE(core->tm1s().running()) << "the supervisor starts with data or a quiet spell";
    EXPECT_EQ(view.controls.openImage, 0);
    EXPECT_EQ(view.controls.openHint, "Disconnect");
    EXPECT_TRUE(view.controls.openEnabled);
    EXPECT_TRUE(view.controls.pauseEnabled);
    EXPECT_FALSE(view.controls.loadLogVisible);
    EXPECT_FALSE(view.controls.hotStartEnabled) << "restarts wait for identification";
}

TEST_F(Connection, OpenButtonIsDisabledWhileTheClickFinishes)
{
    core->TBOpenClick();
    EXPECT_FALSE(view.controls.openEnabled);
    scheduler.advance(49);
    EXPECT_FALSE(view.controls.openEnabled);
    scheduler.advance(1);
    EXPECT_TRUE(view.controls.openEnabled);
}

TEST_F(Connection, PortUnpluggedAfterListingFailsWithErrorAndRefreshedList)
{
    core->selectPort(1);                    // ttyUSB1
    port.existingPorts = {"ttyUSB0"};       // ...which has gone since the list was made
    connect();
    EXPECT_FALSE(core->PortConnected);
    EXPECT_TRUE(prompter.showedText("ttyUSB1 Connection Error !"));
    EXPECT_EQ(view.status[2], "Connection Fail");
    EXPECT_EQ(view.ports, (std::vector<std::string>{"ttyUSB0"}));
    EXPECT_EQ(view.selectedPort, -1);
    EXPECT_EQ(view.controls.openImage, 1);
    EXPECT_FALSE(view.controls.openDown);
    EXPECT_FALSE(core->timerC().running());
}

TEST_F(Connection, FailedOpenKeepsTheSelectionWhenThePortStillExists)
{
    port.existingPorts = {"ttyUSB0", "ttyUSB1"};
    core->selectPort(1);
    port.existingPorts = {"ttyACM0", "ttyUSB1"};
    core->setPortList({"ttyUSB1"}, 0);
    core->selectBaud(-1);   // no rate selected
    port.existingPorts = {"nothing-opens"};
    connect();
    EXPECT_FALSE(core->PortConnected);
    EXPECT_EQ(view.selectedPort, -1);
}

TEST_F(Connection, NoPortSelectedFailsTheSameWay)
{
    core->setPortList({}, -1);
    connect();
    EXPECT_FALSE(core->PortConnected);
    EXPECT_TRUE(prompter.showedText(" Connection Error !"));
    EXPECT_EQ(view.status[2], "Connection Fail");
}

TEST_F(Connection, PauseThenDisconnectLeavesPauseUpAndDisabledAndReconnectIsNotPaused)
{
    connect();
    core->TBPauseClick(true);
    EXPECT_TRUE(core->Paused);
    EXPECT_EQ(view.status[2], "Pause (ttyUSB0,9600 bps)");
    EXPECT_FALSE(view.controls.sendEnabled);
    connect();   // disconnect
    EXPECT_FALSE(core->PortConnected);
    EXPECT_FALSE(view.controls.pauseDown);
    EXPECT_FALSE(view.controls.pauseEnabled);
    EXPECT_EQ(view.status[2], "ttyUSB0 Close");
    EXPECT_FALSE(view.raised[2]);
    EXPECT_EQ(view.status[3], "UNKNOW");
    EXPECT_TRUE(view.controls.loadLogVisible);
    connect();
    EXPECT_TRUE(core->PortConnected);
    EXPECT_FALSE(core->Paused);
}

TEST_F(Connection, UnpauseRestoresTheConnectedControls)
{
    connect();
    core->TBPauseClick(true);
    core->TBPauseClick(false);
    EXPECT_FALSE(core->Paused);
    EXPECT_EQ(view.status[2], "Open (ttyUSB0,9600 bps)");
    EXPECT_TRUE(view.controls.sendEnabled);
    EXPECT_TRUE(view.controls.commandBoxEnabled);
    EXPECT_EQ(view.controls.commandBoxColor, (Rgb{185, 255, 255}));
    EXPECT_EQ(view.controls.commandLabelColor, (Rgb{255, 179, 179}));
}

TEST_F(Connection, DisconnectInTheBrisanteEditionReenablesLoggingAndBecomesUser)
{
    connect();
    core->CurrentEdition = TEdition::Brisante;
    core->Controls.logEnabled = false;
    core->AddListingLine("x");
    connect();
    EXPECT_EQ(core->CurrentEdition, TEdition::User);
    EXPECT_TRUE(view.controls.logEnabled);
    EXPECT_EQ(core->Listing.size(), 0u);
}

TEST_F(Connection, VanishedPortEndsInTheDisconnectActionOnce)
{
    connect();
    port.inject("$GPGGA");
    scheduler.advance(70);
    port.vanish();
    scheduler.advance(100);
    EXPECT_FALSE(core->PortConnected);
    EXPECT_EQ(view.status[2], "ttyUSB0 Close");
    EXPECT_FALSE(core->timerC().running());
    EXPECT_FALSE(core->tm1s().running());
    EXPECT_EQ(port.openCount, 1) << "no reconnect attempt";
}

TEST_F(Connection, ConnectResetsThePerConnectionState)
{
    connect();
    port.inject(Nmea("GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,") + "\r\n");
    scheduler.advance(3000);
    EXPECT_GT(core->SecondsConnected, 0);
    core->setNoChecksum(true);
    connect();
    connect();
    EXPECT_FALSE(view.controls.noChecksumChecked);
    EXPECT_EQ(core->SecondsConnected, 0);
    EXPECT_EQ(core->identification().VersionQueryCount, 0);
    EXPECT_EQ(core->ListingQuietUntil, 5);
    EXPECT_TRUE(core->ReceiveText.empty());
    EXPECT_EQ(core->RxReadPos, core->RxWritePos);
    EXPECT_EQ(core->ChipFamily, TChipFamily::Unknow);
    EXPECT_FALSE(core->StreamRecognised);
}

} // namespace
