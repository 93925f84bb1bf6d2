// Port discovery and hot-plug: the port selector's list, and what happens
// when a USB-serial receiver is plugged in or pulled while the program runs.
#include "core/tarvos_core.h"

#include "receive/port_list_diff.h"
#include "presentation/web_map.h"

#include <algorithm>

namespace tarvos {

namespace {
int IndexOf(const std::vector<std::string>& list, const std::string& name)
{
    if (name.empty())
        return -1;
    const auto at = std::find(list.begin(), list.end(), name);
    return at == list.end() ? -1 : static_cast<int>(at - list.begin());
}
} // namespace

void TarvosCore::setPortWatcher(PortWatcher* watcher)
{
    if (portWatcher_)
        portWatcher_->stop();
    portWatcher_ = watcher;
    if (portWatcher_)
        portWatcher_->start([this, alive = alive_] {
            if (*alive)
                OnDeviceChange();
        });
}

void TarvosCore::ListSerialPortsAtStart()
{
    std::vector<std::string> ports = listPorts();
    LastPorts = ports;
    const int first = ports.empty() ? -1 : 0;
    setPortList(std::move(ports), first);
}

void TarvosCore::OnDeviceChange()
{
    std::vector<std::string> current = listPorts();
    if (current == LastPorts)
        return;
    LastPorts = current;
    PortsChanged(std::move(current));
}

void TarvosCore::cbGPSCOMDropDown()
{
    const std::string remembered = selectedPortName();
    std::vector<std::string> ports = listPorts();
    const int again = IndexOf(ports, remembered);
    setPortList(std::move(ports), again);
}

void TarvosCore::PortsChanged(std::vector<std::string> current)
{
    // The selector's list before and after.
    const std::string remembered = selectedPortName();
    const PortListDiff diff = DiffPortLists(ports_, current);
    const int again = IndexOf(current, remembered);
    setPortList(std::move(current), again);
    if (diff.result == 0)
        return;
    if (!view_.agpsDialogOpen())
        view_.bringToFront();
    portChangeStep(std::make_shared<const std::vector<std::string>>(diff.changed), 0, diff.result, remembered);
}

void TarvosCore::portChangeStep(std::shared_ptr<const std::vector<std::string>> names, std::size_t next, int result,
                                std::string remembered)
{
    for (; next < names->size(); ++next) {
        const std::string& name = (*names)[next];
        // Back to the port chosen before, or the first when it went.
        const int again = IndexOf(ports_, remembered);
        selectPort(again >= 0 ? again : (ports_.empty() ? -1 : 0));
        if (result < 0) {
            // The port in use went: the connection ends as a disconnect does.
            if (PortConnected && name == Port.portName())
                disconnectReceiver();
            UsbInfo.Add(PortRemovedLine(name));
            if (ports_.empty())
                UsbInfo.Add(std::string(NoPortLine));
            continue;
        }
        if (!PortConnected)
            selectPortByName(name);
        UsbInfo.Add(PortPluggedLine(name));
        // A quarter second for the device to settle; then, on the production
        // panel with auto connect ticked, a connection to it.
        portSteps_.after(250, [this, names, next, result, remembered = std::move(remembered)]() mutable {
            const QcInputs qc = view_.qcInputs();
            if (qc.panelVisible && qc.autoConnect && !PortConnected && !clickBusy_)
                connectReceiver();
            portChangeStep(names, next + 1, result, std::move(remembered));
        });
        return;
    }
    view_.showUsbInfo(UsbInfo.Lines);
}

void TarvosCore::UsbInfoOk() { UsbInfo.Ok(); }

void TarvosCore::UsbInfoActivate()
{
    const bool wasEmpty = UsbInfo.Lines.empty();
    UsbInfo.Activate();
    if (wasEmpty && !UsbInfo.Lines.empty())
        view_.showUsbInfo(UsbInfo.Lines);
}

void TarvosCore::setMakerWebSite(std::string_view address) { makerWebSite_ = WebAddressOr(address, MakerWebSite); }

} // namespace tarvos
