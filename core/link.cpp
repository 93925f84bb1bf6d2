/*
 * Wraps the serial port with the connection flag and a fixed ring of RingSize bytes. receive
 * guards fill, which reads announced bytes in at writePos_; take hands out every unread byte, and
 * drop discards them. Positions run from 1 to RingSize, and count_ tells a full ring from an empty
 * one.
 */
#include "core/link.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tarvos {

bool Link::open(const std::string& name, int baud, std::string& error)
{
    port_.setPortName(name);
    // The checks run in order; the first one that fails leaves its reason in error and falls
    // through to the close below.
    if (name.empty())
        error = "No port is selected.";
    else if (baud <= 0)
        error = "No baud rate is selected.";
    else if (!port_.setBaudRate(baud))
        error = "The port does not take " + std::to_string(baud) + " baud.";
    else if (port_.open(error))
        return connected_ = true;
    port_.close();
    return connected_ = false;
}

std::string Link::openText() const
{
    char text[160];
    if (!port_.canChangeRate())
        std::snprintf(text, sizeof text, "Open (%s, network)", port_.portName().c_str());
    else
        std::snprintf(text, sizeof text, "Open (%s,%d bps)", port_.portName().c_str(), port_.baudRate());
    return text;
}

void Link::close()
{
    port_.close();
    connected_ = false;
}

bool Link::send(std::string_view bytes)
{
    if (!connected_)
        return false;
    // A short or failed write counts as a failure.
    return port_.write(bytes) == static_cast<int>(bytes.size());
}

bool Link::receive(int count)
{
    // A call made while a fill is under way returns false without reading.
    if (busy_)
        return false;
    busy_ = true;
    const int before = count_;
    fill(count);
    busy_ = false;
    return count_ > before;
}

void Link::fill(int count)
{
    // Only what the ring has room for leaves the port; the rest waits in the
    // port's own buffer (and the driver's) until a drain has made room, so a
    // burst larger than the ring is delayed, never lost.
    const int room = RingSize - count_;
    const int want = std::min(count, room);
    if (want <= 0)
        return;
    const std::string bytes = port_.read(want);
    // The port may return fewer bytes than asked for, but never more than the ring has room for.
    const int n = std::min(static_cast<int>(bytes.size()), room);
    if (n <= 0)
        return;
    // at is the 0-based index. With writePos_ 10240 and n 5: at is 10239, first is 1, four bytes
    // wrap to the start, and writePos_ becomes (10239+5)%10240+1 = 5.
    const int at = writePos_ - 1;
    const int first = std::min(n, RingSize - at);
    std::memcpy(ring_.data() + at, bytes.data(), static_cast<std::size_t>(first));
    if (n > first)
        std::memcpy(ring_.data(), bytes.data() + first, static_cast<std::size_t>(n - first));
    writePos_ = (at + n) % RingSize + 1;
    count_ += n;
}

std::string Link::take()
{
    // count_ bytes from the read position on.
    std::string chunk;
    if (count_ > 0) {
        const int r = readPos_ - 1;
        const int first = std::min(count_, RingSize - r);
        chunk.reserve(static_cast<std::size_t>(count_));
        chunk.assign(ring_.data() + r, static_cast<std::size_t>(first));
        // With no wrap, count_ - first is 0 and nothing is appended.
        chunk.append(ring_.data(), static_cast<std::size_t>(count_ - first));
    }
    // Every unread byte is taken, so the read position catches up with the write position.
    readPos_ = writePos_;
    count_ = 0;
    return chunk;
}

void Link::drop()
{
    readPos_ = writePos_;
    count_ = 0;
}

void Link::clear()
{
    writePos_ = 1;
    readPos_ = 1;
    count_ = 0;
    busy_ = false;
}

} // namespace tarvos
