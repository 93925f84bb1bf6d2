// The one-second supervisor: connection seconds, receive rate, silence watch
// and reconnects, the protocol state machine, the listing and log tick, the
// restart-to-fix timer and the version-query schedule.
#include "core/tarvos_core.h"

#include "families/family_traits.h"
#include "families/mtk.h"
#include "families/sirf.h"
#include "nmea/nmea_decoder.h"
#include "util/helpers.h"

namespace tarvos {

void TarvosCore::Tm1sTimer()
{
    // The second counted; the satellite views cleared two seconds after a
    // restart command that asks for it.
    if (session_.beginSecond()) {
        NmeaDecoder.ResetRecords();
        NmeaDecoder.SeenKinds.fill(false);
        NmeaDecoder.FixValid = false;
        ClearSatelliteView();
    }
    window_.setStatus(6, SecondsToClock(session_.seconds()));
    session_.silenceWatch(ReceiveTextLength);
    window_.setStatus(4, " Rx(Bps):" + std::to_string(link_.takenBytes()));
    link_.resetTakenBytes();
    ReceiveTextLength = 0;
    if (link_.connected() && !session_.paused())
        window_.setStatus(2, openText());
    // The protocol state moves on.
    switch (session_.protocol()) {
    case TProtocolKind::Unknow:
        if (FindValidSentence()) {
            session_.recogniseNmea();
            ListingAndLogTick();
        } else {
            if (ReceiveText.find(SirfMessage9Start) != std::string::npos)
                session_.showProtocol(TProtocolKind::SiRF);
            if (ReceiveText.size() > 128)
                ReceiveText.erase(0, ReceiveText.size() - 128);
        }
        break;
    case TProtocolKind::SiRF:
        session_.sirfBinaryQuestion();
        break;
    case TProtocolKind::NMEA:
        ListingAndLogTick();
        session_.supervisorTick();
        break;
    case TProtocolKind::ASCII:
        session_.forgetAsciiProtocol();
        break;
    default:
        break;
    }
}

bool TarvosCore::FindValidSentence()
{
    if (session_.protocol() == TProtocolKind::Unknow && ReceiveText.size() > 180)
        ReceiveText.erase(0, ReceiveText.size() - 180);
    const std::string_view text(ReceiveText);
    std::size_t pieceStart = 0;
    bool foundCrLf = false;
    while (true) {
        const std::size_t crlf = text.find("\r\n", pieceStart);
        if (crlf == std::string_view::npos)
            break;
        foundCrLf = true;
        if (NmeaChecksumOk(text.substr(pieceStart, crlf - pieceStart))) {
            ReceiveText.erase(0, pieceStart);
            return true;
        }
        pieceStart = crlf + 2;
    }
    if (foundCrLf)
        ReceiveText.erase(0, pieceStart);
    return false;
}

void TarvosCore::ListingAndLogTick()
{
    if (!session_.paused()) {
        const bool sentences = SentenceSinceTick;
        if (sentences) {
            listing_.catchUp();
            if (session_.recognised())
                NavigationUpdate();
        }
        // Every second, whatever arrived: lines that decode to nothing (noise
        // at a wrong rate, bad checksums, unknown kinds) fill the listing too.
        listing_.trim();
        if (sentences) {
            Log.FlushCheck();
            SentenceSinceTick = false;
        }
    }
    // Text still waiting for its line end is cut back every second, paused
    // or not, so that a stream which never ends its line cannot grow it. Its
    // newest part stays: the bytes that come next continue it, so the text
    // never joins two stretches of the stream that were not next to each
    // other (a kept start followed by later bytes could read as a reply that
    // was never sent).
    if (ReceiveText.size() > PendingTextLimit)
        ReceiveText.erase(0, ReceiveText.size() - PendingTextLimit);
}

void TarvosCore::Button5Click(const std::vector<NaviChild>& children)
{
    // Appended without selecting it: the listing does not scroll to it.
    listing_.appendShown(LayoutDump(children));
}

} // namespace tarvos
