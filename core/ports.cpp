// What a USB-serial receiver plugged in or pulled while the program runs
// does to the connection, and the maker's web site.
#include "core/tarvos_core.h"

#include "presentation/web_map.h"

namespace tarvos {

void TarvosCore::portRemoved(const std::string& name)
{
    // The port in use went: the connection ends as a disconnect does.
    if (link_.connected() && name == Port.portName())
        disconnectReceiver();
}

void TarvosCore::portSettled()
{
    // On the production panel with auto connect ticked, a connection to the
    // device that was plugged in.
    const QcInputs qc = view_.qcInputs();
    if (qc.panelVisible && qc.autoConnect && !link_.connected() && !clickBusy_)
        connectReceiver();
}

void TarvosCore::setMakerWebSite(std::string_view address) { makerWebSite_ = WebAddressOr(address, MakerWebSite); }

} // namespace tarvos
