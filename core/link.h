// The connection's receive side below the drain: the ring the port's bytes
// are read into as they are announced, and the count of bytes the drain has
// taken since the status bar last showed it.
#pragma once

#include "base/serial_port.h"

#include <array>
#include <cstdint>
#include <string>

namespace tarvos {

namespace testing {
class CoreAccess;
}

class Link {
public:
    static constexpr int RingSize = 10240;

    explicit Link(SerialPort& port) : port_(port) {}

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
    std::array<char, RingSize> ring_{};
    int writePos_ = 1;
    int readPos_ = 1;
    int count_ = 0;
    bool busy_ = false;
    std::int64_t totalBytes_ = 0;
};

} // namespace tarvos
