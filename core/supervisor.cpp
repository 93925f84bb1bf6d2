// The one-second supervisor: each second the session counts it and watches
// for silence, the status bar shows the receive rate, and the protocol state
// moves on with the router's listing and log tick.
#include "core/tarvos_core.h"

#include "util/helpers.h"

namespace tarvos {

void TarvosCore::Tm1sTimer()
{
    // The second counted; the satellite views cleared two seconds after a
    // restart command that asks for it.
    if (session_.beginSecond())
        router_.satellitesReset();
    window_.setStatus(6, SecondsToClock(session_.seconds()));
    session_.silenceWatch(router_.bytesThisSecond());
    window_.setStatus(4, " Rx(Bps):" + std::to_string(link_.takenBytes()));
    link_.resetTakenBytes();
    router_.newSecond();
    if (link_.connected() && !session_.paused())
        window_.setStatus(2, link_.openText());
    // The protocol state moves on.
    switch (session_.protocol()) {
    case TProtocolKind::Unknow:
        if (router_.FindValidSentence()) {
            session_.recogniseNmea();
            router_.ListingAndLogTick();
        } else if (router_.sirfBinaryInUnknownText()) {
            session_.showProtocol(TProtocolKind::SiRF);
        }
        break;
    case TProtocolKind::SiRF:
        session_.sirfBinaryQuestion();
        break;
    case TProtocolKind::NMEA:
        router_.ListingAndLogTick();
        session_.supervisorTick();
        break;
    case TProtocolKind::ASCII:
        session_.forgetAsciiProtocol();
        break;
    default:
        break;
    }
}

void TarvosCore::Button5Click(const std::vector<NaviChild>& children)
{
    // Appended without selecting it: the listing does not scroll to it.
    listing_.appendShown(LayoutDump(children));
}

} // namespace tarvos
