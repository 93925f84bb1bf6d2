// Places where the instruments plug into the receive path and the
// supervisor. Each does nothing until the part of the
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

    // --- per-connection resets of the families and instruments ---
    virtual void resetForConnect() {}
    virtual void resetFamilyControls() {}
};

} // namespace tarvos
