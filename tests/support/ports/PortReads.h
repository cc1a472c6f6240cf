#pragma once
// Bounded reads of what a port under test sent or received, and the errors it reported.

#include <cstddef>
#include <cstdint>
#include <string>

#include "lines/Port.h"

// Reads exactly n bytes from the peer's descriptor (a socket or a pty), within a bound; fewer when
// the bound ran out.
std::string ReadExactly(int fd, size_t n);
// Takes n characters from the port's input through GetChar, within a bound.
std::string TakeChars(TPort& port, size_t n);
// The line errors the port has reported so far, together.
uint32_t ComErrorMask(TPort& port);
