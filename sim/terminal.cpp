/*
 * Converts between rates in bits per second and termios speed constants through one ten-entry
 * table, and puts a termios struct into raw 8N1 mode. SpeedOf and BaudOf scan the same table, so
 * every listed rate round-trips. A rate outside it gives B0, and an unlisted constant gives 0.
 * MakeRaw only edits the struct, and the caller applies it with tcsetattr.
 */
#include "sim/terminal.h"

#include <array>
#include <utility>

namespace tarvos::sim {

namespace {
constexpr std::array<std::pair<int, speed_t>, 10> Speeds = {{
    {2400, B2400}, {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
}};
} // namespace

speed_t SpeedOf(int baud)
{
    for (const auto& [b, s] : Speeds)
        if (b == baud)
            return s;
    return B0;
}

int BaudOf(speed_t speed)
{
    for (const auto& [b, s] : Speeds)
        if (s == speed)
            return b;
    return 0;
}

void MakeRaw(termios& t, int baud, cc_t minimumRead)
{
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    // With VTIME 0 there is no inter-byte timer: a blocking read waits until minimumRead bytes are
    // there.
    t.c_cc[VMIN] = minimumRead;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, SpeedOf(baud));
    cfsetospeed(&t, SpeedOf(baud));
}

} // namespace tarvos::sim
