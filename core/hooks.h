// Places where the receiver families, the instruments and the log plug into
// the receive path and the supervisor. Each does nothing until the part of
// the program that owns it is attached.
#pragma once

#include <string>
#include <string_view>

namespace tarvos {

class ReceiverHooks {
public:
    virtual ~ReceiverHooks() = default;

    // --- identification ---
    // The receiver has been identified (or the queries ran out): logging may
    // begin and the capture header can name the receiver.
    virtual void receiverIdentified() {}

    // --- proprietary replies, offered every routed sentence ---
    // Returns true when the EPO status handler consumed the sentence.
    virtual bool epoStatusReply(std::string_view /*sentence*/) { return false; }
    virtual void motionSensorSentence(std::string_view /*sentence*/) {}
    virtual void tmcSentence(std::string_view /*sentence*/) {}

    // --- logging ---
    virtual bool loggingRunning() const { return false; }
    virtual void logLine(std::string_view /*line*/) {}
    // Once a second: hands a full log buffer to the writer.
    virtual void logTick() {}

    // --- per-connection resets of the families and instruments ---
    virtual void resetForConnect() {}
    virtual void resetFamilyControls() {}
};

} // namespace tarvos
