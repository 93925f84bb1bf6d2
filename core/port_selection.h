// The port and rate selectors, the ports' list as last reported, the USB
// connection info, and what a device coming or going does to them.
#pragma once

#include "base/port_watcher.h"
#include "base/scheduler.h"
#include "base/serial_port.h"
#include "base/step_timers.h"
#include "core/main_view.h"
#include "presentation/usb_info.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvos {

namespace testing {
class CoreAccess;
}

class PortSelection {
public:
    using PortLister = std::function<std::vector<std::string>()>;
    // What a device coming or going asks of the connection.
    struct Connection {
        // The device of this name went.
        std::function<void(const std::string& name)> portRemoved;
        // A plugged device has settled.
        std::function<void()> portSettled;
    };

    // connected: whether the connection is open, as its owner keeps it.
    // An empty lister lists no ports.
    PortSelection(Scheduler& scheduler, MainView& view, const bool& connected, PortLister listPorts,
                  Connection connection);
    ~PortSelection();
    PortSelection(const PortSelection&) = delete;
    PortSelection& operator=(const PortSelection&) = delete;

    // --- the selectors (the window reports the user's choice) ---
    void setPortList(std::vector<std::string> ports, int selected);
    void selectPort(int index);
    void selectPortByName(const std::string& name);   // no selection when absent
    void selectBaud(int index);                       // -1: no selection
    void selectBaudByText(const std::string& text);   // no selection when absent
    const std::vector<std::string>& portList() const { return ports_; }
    int selectedPort() const { return portIndex_; }
    int selectedBaud() const { return baudIndex_; }
    std::string selectedPortName() const;
    // The selected rate in bits per second; 0 when none is selected.
    int selectedBaudRate() const;

    // --- the list again ---
    // At start; also the list that later changes are compared with.
    void listAtStart();
    // The selector drops down: the selection kept.
    void listOnDropDown();
    // An open failed: the selection kept, told apart without regard to case.
    void listAfterFailedOpen();

    // --- hot-plug ---
    // Watches for devices coming and going from now on (null: none).
    void setPortWatcher(PortWatcher* watcher);
    void stopWatching();
    // A device came or went: the list again, and a report when it changed.
    void onDeviceChange();
    const std::vector<std::string>& lastPorts() const { return lastPorts_; }   // the list as last reported
    const UsbConnectionInfo& usbInfo() const { return usbInfo_; }
    // The USB connection info window: OK empties its list; activation shows
    // the latest event when the list is empty.
    void usbInfoOk() { usbInfo_.Ok(); }
    void usbInfoActivate();

private:
    friend class testing::CoreAccess;

    void portsChanged(std::vector<std::string> current);
    void portChangeStep(std::shared_ptr<const std::vector<std::string>> names, std::size_t next, int result,
                        std::string remembered);

    MainView& view_;
    const bool& connected_;
    PortLister listPorts_;
    Connection connection_;
    std::vector<std::string> ports_;
    int portIndex_ = -1;
    int baudIndex_ = 2;   // "9600"
    std::vector<std::string> lastPorts_;
    UsbConnectionInfo usbInfo_;
    PortWatcher* portWatcher_ = nullptr;
    // The waits of the port reports (a quarter second after each plugged port).
    StepTimers portSteps_;
    // Alive token for the watcher's notices that outlive the part.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tarvos
