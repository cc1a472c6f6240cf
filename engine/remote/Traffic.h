#pragma once
// The remote's announcement of the mail and files it holds for us: two numbers, hexadecimal
// in EMSI's TRAF, decimal in BinkP's TRF line.

#include <cstdint>
#include <string>
#include <string_view>

// Mail and files from the first blank-separated word and the rest; false, with nothing
// changed, when either is no number. The total is their sum; a non-zero one also sets the
// traffic line, a zero one leaves it as it was. Each number may take 64 bits: a station may
// hold more than 4 GiB.
[[nodiscard]] bool ParseTrafficAnnouncement(std::string_view text, bool hex, uint64_t& total,
                                            std::string& line);

// Digit groups of a byte count as the traffic lines show them.
std::string GroupedDigits(uint64_t v);
