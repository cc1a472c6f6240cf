#pragma once
// The check of a received fax page: its one-dimensional T.4 data decoded line by line to count
// the lines and the bad ones, and to find where the page starts and ends in the bytes.

#include <cstddef>
#include <cstdint>
#include <span>

// The pixels of a line for the DCS page width (WD 0-4); -1 for any other (unlimited).
int32_t FaxPageWidth(int32_t wd);

struct TT4PageScan {
    // The page's bytes: from the byte in which the first EOL begins up to, not including, the
    // byte in which the page's fifth EOL in a row ends (the end of the data when that was not
    // seen). Both 0 when no EOL came at all.
    size_t DataStart = 0;
    size_t DataEnd = 0;
    bool PageEndSeen = false;
    // Lines that ended (good, short or bad); -1 when none did.
    int32_t Lines = -1;
    int32_t BadLines = 0;
    int32_t ConsecutiveBadLines = 0;
    // The width expected; -1 when unlimited.
    int32_t Width = -1;
    // The pixels of the widest good line; 0 when there was none.
    int32_t WidestLine = 0;
};

// Reads the bits least significant first.
TT4PageScan ScanT4Page(std::span<const uint8_t> data, int32_t wd);
