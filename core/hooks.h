// Places where the receiver families and the instruments plug into
// the receive path and the supervisor. Each does nothing until the part of
// the program that owns it is attached.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvos {

class ReceiverHooks {
public:
    virtual ~ReceiverHooks() = default;

    // --- identification ---
    // Sends one burst of firmware-version queries.
    virtual void sendVersionQueries() {}
    // Offered the whole receive text before it is split.
    virtual void identifyReceiver(std::string_view /*receiveText*/) {}
    // No more replies are examined (the query schedule has run out).
    virtual void stopAwaitingVersion() {}
    // The QC panel's check of the version reports failure.
    virtual void versionCheckFailed() {}

    // --- proprietary replies, offered every routed sentence ---
    // Returns true when the EPO status handler consumed the sentence.
    virtual bool epoStatusReply(std::string_view /*sentence*/) { return false; }
    virtual void easyReply(std::string_view /*sentence*/) {}
    virtual void motionSensorSentence(std::string_view /*sentence*/) {}
    virtual void tmcSentence(std::string_view /*sentence*/) {}

    // --- baud-rate detection ---
    virtual bool baudDetectionRunning() const { return false; }
    virtual std::int64_t baudSwitchTime() const { return 0; }
    // Called when a restart banner says the receiver is back at the current rate.
    virtual void stopBaudDetection(std::int64_t /*nowMs*/) {}
    // One detection step on the current receive text.
    virtual void baudDetectionStep() {}
    // Returns true when a detection was started; false leaves the caller to
    // fall back to looking for NMEA again at the current rate.
    virtual bool startBaudDetection() { return false; }

    // --- per-connection resets of the families and instruments ---
    virtual void resetForConnect() {}
    virtual void resetFamilyControls() {}
};

} // namespace tarvos
