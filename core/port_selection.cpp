/*
 * Keeps the port and baud selectors' indexes in step with the list shown by the view, and rebuilds
 * that list from the lister at start, on drop-down, after a failed open and on hot-plug notices. A
 * device notice compares the fresh list with lastPorts_, then diffs the selector's list and walks
 * the changed names one at a time. Removals go to the connection at once, while each plugged name
 * waits 250 ms on portSteps_ before portSettled and the next name. The USB info lines are shown
 * when the walk ends, and the alive_ token keeps late watcher notices from reaching a destroyed
 * object.
 */
#include "core/port_selection.h"

#include "base/vocabulary.h"
#include "receive/port_list_diff.h"

#include <algorithm>
#include <strings.h>

namespace tarvos {

namespace {
bool SameText(const std::string& a, const std::string& b)
{
    // The size check comes first, so strncasecmp only ever sees equal lengths: "COM3" matches
    // "com3" but not "COM30".
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

int IndexOf(const std::vector<std::string>& list, const std::string& name)
{
    // An exact, case-sensitive match; an empty name finds nothing, even when the list holds an
    // empty entry.
    if (name.empty())
        return -1;
    const auto at = std::find(list.begin(), list.end(), name);
    return at == list.end() ? -1 : static_cast<int>(at - list.begin());
}
} // namespace

PortSelection::PortSelection(Scheduler& scheduler, MainView& view, const bool& connected, PortLister listPorts,
                             Connection connection)
    : view_(view), connected_(connected),
      listPorts_(listPorts ? std::move(listPorts) : [] { return std::vector<std::string>{}; }),
      connection_(std::move(connection)), portSteps_(scheduler)
{
}

PortSelection::~PortSelection()
{
    *alive_ = false;
    stopWatching();
}

// ---------------------------------------------------------------------------
// Selectors

void PortSelection::setPortList(std::vector<std::string> ports, int selected)
{
    ports_ = std::move(ports);
    // An out-of-range selection becomes -1, so selectedPortName never indexes past ports_.
    portIndex_ = (selected >= 0 && selected < static_cast<int>(ports_.size())) ? selected : -1;
    view_.showPorts(ports_, portIndex_);
}

void PortSelection::selectPort(int index)
{
    portIndex_ = (index >= 0 && index < static_cast<int>(ports_.size())) ? index : -1;
    view_.showPorts(ports_, portIndex_);
}

void PortSelection::selectPortByName(const std::string& name)
{
    int found = -1;
    for (std::size_t i = 0; i < ports_.size() && found < 0; ++i)
        if (SameText(ports_[i], name))
            found = static_cast<int>(i);
    selectPort(found);
}

void PortSelection::selectBaud(int index)
{
    // Indexes are checked against BaudRates, which selectedBaudRate reads with the same index.
    baudIndex_ = (index >= 0 && index < static_cast<int>(BaudRates.size())) ? index : -1;
    view_.showBaud(baudIndex_);
}

void PortSelection::selectBaudByText(const std::string& text)
{
    int found = -1;
    for (std::size_t i = 0; i < BaudRateText.size() && found < 0; ++i)
        if (BaudRateText[i] == text)
            found = static_cast<int>(i);
    selectBaud(found);
}

std::string PortSelection::selectedPortName() const
{
    return portIndex_ >= 0 ? ports_[static_cast<std::size_t>(portIndex_)] : std::string();
}

int PortSelection::selectedBaudRate() const
{
    return baudIndex_ >= 0 ? BaudRates[static_cast<std::size_t>(baudIndex_)] : 0;
}

// ---------------------------------------------------------------------------
// The list again

void PortSelection::listAtStart()
{
    std::vector<std::string> ports = listPorts_();
    // This list is the baseline that the first device notice is compared with.
    lastPorts_ = ports;
    const int first = ports.empty() ? -1 : 0;
    setPortList(std::move(ports), first);
}

void PortSelection::listOnDropDown()
{
    const std::string remembered = selectedPortName();
    std::vector<std::string> ports = listPorts_();
    // A case-sensitive match, unlike the one after a failed open.
    const int again = IndexOf(ports, remembered);
    setPortList(std::move(ports), again);
}

void PortSelection::listAfterFailedOpen()
{
    const std::string previous = selectedPortName();
    std::vector<std::string> fresh = listPorts_();
    int again = -1;
    for (std::size_t i = 0; i < fresh.size() && again < 0; ++i)
        if (!previous.empty() && SameText(fresh[i], previous))
            again = static_cast<int>(i);
    setPortList(std::move(fresh), again);
}

// ---------------------------------------------------------------------------
// Hot-plug

void PortSelection::setPortWatcher(PortWatcher* watcher)
{
    stopWatching();
    portWatcher_ = watcher;
    if (portWatcher_)
        portWatcher_->start([this, alive = alive_] {
            if (*alive)
                onDeviceChange();
        });
}

void PortSelection::stopWatching()
{
    if (portWatcher_)
        portWatcher_->stop();
    portWatcher_ = nullptr;
}

void PortSelection::onDeviceChange()
{
    std::vector<std::string> current = listPorts_();
    // A notice that leaves the list as last reported does nothing, so repeated notices for one
    // event give a single report.
    if (current == lastPorts_)
        return;
    lastPorts_ = current;
    portsChanged(std::move(current));
}

void PortSelection::portsChanged(std::vector<std::string> current)
{
    // The selector's list before and after.
    const std::string remembered = selectedPortName();
    // The diff is taken against the selector's list before setPortList replaces it.
    const PortListDiff diff = DiffPortLists(ports_, current);
    const int again = IndexOf(current, remembered);
    setPortList(std::move(current), again);
    // A zero result stops here with the list refreshed; otherwise a negative result means ports
    // went and a positive one means ports came.
    if (diff.result == 0)
        return;
    if (!view_.agpsDialogOpen())
        view_.bringToFront();
    // The names are shared, so every delayed step reads the same list.
    portChangeStep(std::make_shared<const std::vector<std::string>>(diff.changed), 0, diff.result, remembered);
}

void PortSelection::portChangeStep(std::shared_ptr<const std::vector<std::string>> names, std::size_t next,
                                   int result, std::string remembered)
{
    for (; next < names->size(); ++next) {
        const std::string& name = (*names)[next];
        // Back to the port chosen before, or the first when it went.
        const int again = IndexOf(ports_, remembered);
        // Each step restores the remembered port, or the first port when the remembered one is
        // gone.
        selectPort(again >= 0 ? again : (ports_.empty() ? -1 : 0));
        if (result < 0) {
            connection_.portRemoved(name);
            usbInfo_.Add(PortRemovedLine(name));
            if (ports_.empty())
                usbInfo_.Add(std::string(NoPortLine));
            continue;
        }
        // While disconnected, the plugged port becomes the selection; an open connection keeps the
        // port in use.
        if (!connected_)
            selectPortByName(name);
        usbInfo_.Add(PortPluggedLine(name));
        // A quarter second for the device to settle before the next report.
        portSteps_.after(250, [this, names, next, result, remembered = std::move(remembered)]() mutable {
            connection_.portSettled();
            portChangeStep(names, next + 1, result, std::move(remembered));
        });
        // The walk resumes from the timer at next + 1, so showUsbInfo runs only once the last name
        // has been handled.
        return;
    }
    view_.showUsbInfo(usbInfo_.Lines);
}

void PortSelection::usbInfoActivate()
{
    const bool wasEmpty = usbInfo_.Lines.empty();
    usbInfo_.Activate();
    // The lines are shown only when activation filled a list that was empty.
    if (wasEmpty && !usbInfo_.Lines.empty())
        view_.showUsbInfo(usbInfo_.Lines);
}

} // namespace tarvos
