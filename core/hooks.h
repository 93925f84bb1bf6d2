// Places where the instruments and the assistance-data dialog plug into
// the receive path and the supervisor. Each does nothing until the part of the
// program that owns it is attached.
#pragma once

#include <string>
#include <string_view>

namespace tarvos {

class ReceiverHooks {
public:
    virtual ~ReceiverHooks() = default;

    // --- proprietary sentences, offered every routed sentence ---
    virtual void motionSensorSentence(std::string_view /*sentence*/) {}
    virtual void tmcSentence(std::string_view /*sentence*/) {}
    // Returns true when the EPO status handler consumed the sentence.
    virtual bool epoStatusReply(std::string_view /*sentence*/) { return false; }

    // --- per-connection resets of the families and instruments ---
    virtual void resetForConnect() {}
    virtual void resetFamilyControls() {}
};

} // namespace tarvos
