// The connection to the receiver below the drain: the port opened and
// closed, the bytes sent, the ring the port's bytes are read into as they
// are announced, and the count of bytes the drain has taken since the status
// bar last showed it.
#pragma once

#include "base/serial_port.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvos {

namespace testing {
class CoreAccess;
}

class Link {
public:
    static constexpr int RingSize = 10240;

    explicit Link(SerialPort& port) : port_(port) {}

    // The port opened at the rate: connected, or else closed again with the
    // reason (empty when the port gave none). A port opened at a rate nobody
    // chose would be saved as the user's: no rate, or one the port refuses,
    // fails the open like a missing device.
    bool open(const std::string& name, int baud, std::string& error);
    // The port closed: nothing is connected.
    void close();
    bool connected() const { return connected_; }
    // The status bar's text for the open port.
    std::string openText() const;
    const bool& connectedFlag() const { return connected_; }
    // Bytes to the receiver while connected: says whether all of them went.
    bool send(std::string_view bytes);

    // Announced bytes: read into the ring as far as it has room. Says
    // whether any came in (none while a read is already under way).
    bool receive(int count);
    // Reads up to count bytes waiting in the port, as far as the ring has room.
    void fill(int count);
    // The unread bytes of the ring, taken.
    std::string take();
    // The unread bytes are dropped.
    void drop();
    // An empty ring from its start (a new connection).
    void clear();
    // Bytes in the ring: a full ring (RingSize) is told apart from an empty
    // one, where both positions are equal too.
    int count() const { return count_; }

    // Bytes the drain took, for the status bar's rate.
    void countTaken(std::size_t bytes) { totalBytes_ += static_cast<std::int64_t>(bytes); }
    std::int64_t takenBytes() const { return totalBytes_; }
    void resetTakenBytes() { totalBytes_ = 0; }

private:
    friend class testing::CoreAccess;

    SerialPort& port_;
    bool connected_ = false;
    std::array<char, RingSize> ring_{};
    int writePos_ = 1;
    int readPos_ = 1;
    int count_ = 0;
    bool busy_ = false;
    std::int64_t totalBytes_ = 0;
};

} // namespace tarvos
