// Places where the families and instruments plug into a connection's start
// and end. Each does nothing until the part of the program that owns it is
// attached.
#pragma once

namespace tarvos {

class ReceiverHooks {
public:
    virtual ~ReceiverHooks() = default;

    // --- per-connection resets of the families and instruments ---
    virtual void resetForConnect() {}
    virtual void resetFamilyControls() {}
};

} // namespace tarvos
