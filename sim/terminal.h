// Serial-line settings of a pseudo terminal: the rate table and raw mode.
// Shared by the simulated receiver and the test program's end of its line.
#pragma once

#include <termios.h>

namespace tarvos::sim {

// The terminal speed constant of a rate in bits per second; B0 for a rate
// the line does not offer.
speed_t SpeedOf(int baud);
// The rate of a speed constant; 0 for none.
int BaudOf(speed_t speed);
// Raw 8N1 without echo, line-end translation or flow control, at baud, with
// the given minimum read count.
void MakeRaw(termios& t, int baud, cc_t minimumRead);

} // namespace tarvos::sim
