#pragma once

// How many bytes must wait in a serial port before the event loop hears of them.
//
// A reply paced by the wire arrives a byte at a time, and QSerialPort, which sets VMIN to 0,
// is woken for every one: a pass of the event loop, with its system calls, per byte. With VMIN
// at n (and VTIME 0) the terminal driver reports the port readable only once n bytes wait,
// however they arrive; reads stay non-blocking, and a hang-up is still reported at once.
// Unix terminals only; elsewhere every byte still wakes the reader.

class QSerialPort;

namespace line {

// Gives the open port's terminal a wake threshold of bytes (1-255), unless current (what it
// was last given; 0 for QSerialPort's own setting) is that already. Returns what the terminal
// has now, as far as this side knows: current when it could not be changed.
// QSerialPort writes its whole terminal settings again on a change of rate, VMIN among them:
// after one, current is 0 again.
int applyReadWakeThreshold(QSerialPort &port, int bytes, int current);

} // namespace line
