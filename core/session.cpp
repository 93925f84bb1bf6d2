// The session's state through a connection: its steps, the protocol, the
// once-a-second watch for silence and the questions the families' state
// machines ask of the link.
#include "core/session.h"

#include "core/command_box.h"
#include "core/displays.h"
#include "core/link.h"
#include "core/listing_feed.h"
#include "core/port_selection.h"
#include "families/family_traits.h"
#include "families/mtk.h"
#include "families/sirf.h"
#include "nmea/nmea_decoder.h"
#include "util/helpers.h"

namespace tarvos {

Session::Session(Parts parts, Connection connection)
    : scheduler_(parts.scheduler), prompter_(parts.prompter), view_(parts.view), port_(parts.port),
      decoder_(parts.decoder), link_(parts.link), window_(parts.window), listing_(parts.listing),
      ports_(parts.ports), commandBox_(parts.commandBox), displays_(parts.displays),
      instruments_(parts.instruments), receiveText_(parts.receiveText), connection_(std::move(connection)),
      identification_(parts.scheduler, *this), sirfQuery_(parts.scheduler, parts.port, *this),
      stFactorySteps_(parts.scheduler), epoTransfer_(parts.scheduler, parts.port, *this),
      agps_(parts.scheduler, parts.prompter, *this)
{
}

Session::~Session() { *alive_ = false; }

bool Session::portConnected() const { return link_.connected(); }

bool Session::sendBytes(std::string_view bytes) { return link_.send(bytes); }

WindowState::ConnectedFacts Session::connectedFacts() const
{
    WindowState::ConnectedFacts facts;
    facts.streamRecognised = recognised_;
    facts.tunerModule = Traits(family()).tunerModule;
    facts.epoCapable = identification_.EpoCapable;
    facts.stUsbVariant = identification_.StUsbVariant;
    facts.tmcReceiver = tmcReceiver_;
    facts.mapPositionKnown = displays_.mapPositionKnown();
    facts.commandPanelUnlocked = commandBox_.unlocked();
    return facts;
}

// ---------------------------------------------------------------------------
// A connection's steps

void Session::opened()
{
    paused_ = false;
    recognised_ = false;
    tmcReceiver_ = false;
    identification_.ForgetFamily();
}

void Session::closed()
{
    protocol_ = TProtocolKind::Unknow;
    window_.setStatus(3, std::string(TextOf(protocol_)));
}

void Session::forgetIdentity()
{
    tmcReceiver_ = false;
    baud_.Stop(scheduler_.nowMs());
}

void Session::resetCounters()
{
    secondsConnected_ = 0;
    silentSeconds_ = 0;
    easyQueryTick_ = 0;
    easyQueryPending_ = false;
    stSatelliteResetPending_ = false;
    restart_.ResetForConnect();
}

void Session::endConnection()
{
    restart_.Disarm();
    endPortSequences();
    identification_.ResetForConnect();
    agps_.EpoStatusPending = false;
}

bool Session::endSuspension()
{
    if (edition_ != TEdition::Brisante)
        return false;
    edition_ = TEdition::User;
    return true;
}

void Session::portLost() { epoTransfer_.Abandon("EPO Port lost !"); }

void Session::endPortSequences()
{
    sirfQuery_.Abandon();
    epoTransfer_.Abandon("EPO Disconnected !");
    stFactorySteps_.cancelAll();
    routingHeld_ = false;
}

// ---------------------------------------------------------------------------
// The protocol

void Session::showProtocol(TProtocolKind kind)
{
    protocol_ = kind;
    window_.setStatus(3, std::string(TextOf(protocol_)));
}

void Session::recogniseNmea()
{
    if (baud_.BaudDetectRunning) {
        // NMEA heard after the search's first moments means the port runs at
        // the receiver's rate: the search ends here. (Left running, its next
        // step would see only the splitter's unfinished tail and could switch
        // a working link away.)
        baud_.Stop(scheduler_.nowMs());
        ports_.selectBaudByText(std::to_string(port_.baudRate()));
    }
    protocol_ = TProtocolKind::NMEA;
    window_.setStatus(1, port_.canChangeRate() ? "GPS Baud Rate :" + std::to_string(port_.baudRate())
                                               : std::string("GPS Baud Rate : not applicable (network source)"));
    window_.setStatus(3, std::string(TextOf(protocol_)));
    if (!recognised_) {
        identification_.SendVersionQueries();
        identification_.CountNmeaRecognition();
    }
}

void Session::baudDetectionCheck(bool newData)
{
    if (!newData || !baud_.StepDue(scheduler_.nowMs()))
        return;
    switch (baud_.DetectionStep(receiveText_, port_, scheduler_.nowMs())) {
    case BaudDetection::Step::Idle:
        break;
    case BaudDetection::Step::NextRate:
        window_.setStatus(1, baud_.StatusText());
        break;
    case BaudDetection::Step::FoundNmea:
        // The drain recognises NMEA again on the next data.
        ports_.selectBaudByText(std::to_string(port_.baudRate()));
        showProtocol(TProtocolKind::Unknow);
        break;
    case BaudDetection::Step::FoundSirf:
        // The supervisor asks what to do with a receiver in SiRF binary.
        ports_.selectBaudByText(std::to_string(port_.baudRate()));
        showProtocol(TProtocolKind::SiRF);
        break;
    case BaudDetection::Step::Failed:
        window_.setStatus(1, baud_.StatusText());
        if (link_.connected())
            connection_.disconnect({});
        break;
    }
}

bool Session::discardsChunk()
{
    if (!baud_.DiscardsChunk(scheduler_.nowMs()))
        return false;
    identification_.BytesLost();
    return true;
}

bool Session::settling() const { return baud_.Settling(scheduler_.nowMs()); }

void Session::sirfBinaryQuestion()
{
    if (sirfQuestionOpen_)
        return;
    sirfQuestionOpen_ = true;
    connection_.stopReceiveTimers();
    ConfirmBox(prompter_, "GPS is in SiRF Binary mode.\r\n\r\nDo you want to switch to NMEA mode (Factory Default) ?",
               [this, alive = alive_](bool yes) {
                   if (!*alive)
                       return;
                   sirfQuestionOpen_ = false;
                   if (!link_.connected())
                       return;
                   if (!yes) {
                       connection_.disconnect({});
                       return;
                   }
                   connection_.startReceiveTimers();
                   Wait(scheduler_, 20, [this, alive] {
                       if (!*alive || !link_.connected())
                           return;
                       if (!link_.send(SirfFactoryResetFrame))
                           return;
                       Wait(scheduler_, 150, [this, alive] {
                           if (!*alive)
                               return;
                           restart_.RestartAckTick = 0;
                           Wait(scheduler_, 150, [this, alive] {
                               if (!*alive || !link_.connected())
                                   return;
                               // The receiver restarts at factory settings,
                               // perhaps at another rate: find it.
                               receiveText_.clear();
                               beginRateSearch();
                               protocol_ = TProtocolKind::AutoProtocol;
                           });
                       });
                   });
               });
}

// ---------------------------------------------------------------------------
// Once a second

bool Session::beginSecond()
{
    ++secondsConnected_;
    // EASY status query, due a set number of seconds after identification
    // or a factory reset.
    if (easyQueryTick_ == secondsConnected_) {
        easyQueryPending_ = true;
        easyQueryDeadline_ = secondsConnected_ + 5;
        link_.send(EasyStatusQuery);
    }
    // Display reset scheduled by a restart command.
    const bool satelliteReset = stSatelliteResetPending_ && stSatelliteResetTick_ == secondsConnected_;
    if (satelliteReset)
        stSatelliteResetPending_ = false;
    // The EASY reply did not come in time.
    if (easyQueryPending_ && easyQueryDeadline_ == secondsConnected_)
        easyQueryPending_ = false;
    return satelliteReset;
}

void Session::silenceWatch(std::size_t bytesThisSecond)
{
    if (bytesThisSecond != 0) {
        silentSeconds_ = 0;
        reconnectCount_ = 0;
        if (window_.status(9) == "*")
            window_.setStatus(9, "");
        return;
    }
    window_.setStatus(9, "*");
    if (noDataBypass_ || !link_.connected())
        return;
    ++silentSeconds_;
    if (Traits(family()).dropsSilentLink && silentSeconds_ > UbxSilenceLimit) {
        // A silent u-blox receiver is dropped; the reconnect below must not
        // turn the disconnect straight back into a connect.
        connection_.disconnect({});
        return;
    }
    if (silentSeconds_ <= 5)
        return;
    if (reconnectCount_ >= 2) {
        const std::string port = port_.portName();
        connection_.disconnect({});
        connection_.stopSupervisor();
        WarningBox(prompter_, "Can not receive data from " + port + " !!\r\n\r\nPlease change another COM Port and try again !\r\n");
        reconnectCount_ = 0;
        return;
    }
    ++reconnectCount_;
    connection_.disconnect([this, alive = alive_] {
        if (!*alive)
            return;
        Wait(scheduler_, 100, [this, alive] {
            if (*alive && !link_.connected())
                connection_.connect();
        });
    });
}

void Session::supervisorTick()
{
    if (auto shown = restart_.SupervisorTick(decoder_.FixValid, family() != TChipFamily::Unknow, scheduler_.nowMs()))
        window_.setStatus(5, *shown);
    if (!recognised_)
        identification_.SupervisorTick();
}

// ---------------------------------------------------------------------------
// Sentences

bool Session::routeReply(std::string_view sentence)
{
    const bool consumed = agps_.HandleEpoStatus(sentence);
    easyReply(sentence);
    return consumed;
}

void Session::easyReply(std::string_view sentence)
{
    if (!easyQueryPending_)
        return;
    if (const auto on = ParseEasyReply(sentence)) {
        window_.setStatus(11, *on ? "EASY:On" : "EASY:Off");
        easyQueryPending_ = false;
    }
}

bool Session::restartBanner(std::string_view sentence)
{
    // Only the first banner after a restart command counts.
    if (!restart_.AwaitingFix || restart_.RestartAckTick != 0 || !IsRestartBanner(family(), sentence))
        return false;
    if (Traits(family()).bannerEndsDetection) {
        showProtocol(TProtocolKind::NMEA);
        baud_.Stop(scheduler_.nowMs());
    }
    restart_.Acknowledge(scheduler_.nowMs());
    return true;
}

std::optional<std::string> Session::fixTimeIndicator(TSentenceKind kind)
{
    return restart_.FixTimeIndicator(kind, decoder_.FixValid, secondsConnected_, scheduler_.nowMs());
}

// ---------------------------------------------------------------------------
// The link, as the families' transfers see it

std::string Session::takeReceivedBytes()
{
    std::string bytes = link_.take();
    // Bytes the ring had no room for wait in the port, and the drain timer
    // that would fetch them rests while an upload owns the link.
    if (port_.isOpen()) {
        if (const int waiting = port_.bytesAvailable(); waiting > 0) {
            link_.fill(waiting);
            bytes += link_.take();
        }
    }
    return bytes;
}

void Session::rateRefused(int baud)
{
    // The port is left at a rate nobody chose: the connection ends, as a
    // failed open does, once the round trip that hit it has let go.
    ErrorBox(prompter_, port_.portName() + " Connection Error !\nThe port does not take " + std::to_string(baud) +
                            " baud.");
    scheduler_.after(0, [this, alive = alive_] {
        if (*alive && link_.connected())
            connection_.disconnect({});
    });
}

void Session::rateChangeNotApplicable(std::string_view what)
{
    listing_.addLine(std::string(what) + ": not applicable, " + port_.portName() +
                     " is a network source (its rate is set where the receiver is attached)");
}

} // namespace tarvos
