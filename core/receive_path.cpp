// The receive path's timers: received bytes into the link's ring, the 70 ms
// drain handing them to the router, and the data lamp.
#include "core/tarvos_core.h"

#include "nmea/nmea_decoder.h"

namespace tarvos {

void TarvosCore::OnSerialRxChar(int count)
{
    // An EPO upload looks for its acknowledgement as soon as bytes arrive.
    if (link_.receive(count) && session_.epoTransfer().Running())
        session_.epoTransfer().BytesArrived();
}

void TarvosCore::DropReceivedBytes()
{
    link_.drop();
    router_.dropText();
}

void TarvosCore::TimerCTimer()
{
    listing_.flush();
    // Bytes the ring had no room for when they arrived come in now: the port
    // raises no new event for bytes it already announced.
    if (link_.count() < RxRingSize && Port.isOpen()) {
        if (const int waiting = Port.bytesAvailable(); waiting > 0)
            link_.fill(waiting);
    }
    // Nothing arrived: after 20 idle ticks, or once data has stopped, the
    // supervisor runs (it watches for silence).
    if (link_.count() == 0) {
        ++IdleTicks;
        if (IdleTicks >= 20 && !tm1s_.running())
            tm1s_.start();
        if (NewData) {
            session_.baudDetectionCheck(NewData);
            if (!tm1s_.running())
                tm1s_.start();
            NewData = false;
        }
        return;
    }
    // Take the chunk.
    std::string chunk = link_.take();
    link_.countTaken(chunk.size());

    // Bytes heard right after a rate search starts, or after its rate
    // changes, are noise. What came before them does not continue into what
    // comes after: it goes too.
    if (session_.discardsChunk()) {
        router_.dropText();
        return;
    }
    // At 4800 baud a second brings little: the supervisor starts at once.
    if (Port.baudRate() == 4800 && !tm1s_.running())
        tm1s_.start();
    // The binary capture of the log takes every byte as it came.
    Log.CaptureBytes(chunk);
    // Data lamp.
    if (!tmGpsData_.running()) {
        view_.setDataLamp(true, true);
        tmGpsData_.tag = 0;
        tmGpsData_.start();
    }
    NewData = true;
    if (session_.settling()) {
        // The receiver's last words at its old rate: captured, but not read.
        IdleTicks = 0;
        return;
    }
    router_.append(chunk);
    IdleTicks = 0;
    session_.observeBytes(chunk);

    if (session_.protocol() == TProtocolKind::NMEA) {
        // The drain timer rests while the splitter works. It stays stopped
        // when something the splitter started took the port over meanwhile
        // (the SiRF version query stops the receive timers).
        timerC_.stop();
        router_.SplitAndDispatch();
        if (link_.connected() && !TimersStopped)
            timerC_.start();
    } else {
        // The supervisor runs from the first data on; it runs before NMEA is
        // recognised, so that the first burst of version queries goes out.
        if (!tm1s_.running())
            tm1s_.start();
        // NMEA text anywhere in what has arrived switches the stream to NMEA;
        // it is split on the next tick that brings data.
        if (router_.holdsNmea())
            session_.recogniseNmea();
    }
    session_.baudDetectionCheck(NewData);
}

void TarvosCore::rgUNITClick(int index)
{
    if (displays_.rgUNITClick(index))
        router_.forgetSeenKinds();
}

void TarvosCore::setDecimalSeparator(char separator)
{
    displays_.setDecimalSeparator(separator);
    instruments_.setDecimalSeparator(displays_.navigation().Chart.DecimalSeparator);
}

void TarvosCore::TmGPSDataTimer()
{
    // First tick after the start: nothing; second: the lamp goes out.
    if (tmGpsData_.tag == 0) {
        tmGpsData_.tag = 1;
        return;
    }
    tmGpsData_.tag = 0;
    view_.setDataLamp(link_.connected(), false);
    tmGpsData_.stop();
}

} // namespace tarvos
