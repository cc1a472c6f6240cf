#pragma once
// What a mail packet's header says about its type, and the arcmail bundle extensions.

#include <string>
#include <string_view>

enum class TPktHeaderKind {
    Type2 = 1,     // FTS-0001: a plausible date and time
    Type2Plus = 2, // the capability word matches its validation copy
    Type22 = 3,    // FSC-0045
    Type2000 = 4,  // 126-byte header of the year-2000 layout
    Unknown = 5,
    Unreadable = 6, // the file cannot be opened
    TooShort = 7,   // fewer than 60 bytes
};

TPktHeaderKind PktHeaderKind(const std::string& fileName);

// The characters between the first and the last of ext (".MO0" gives "MO") name a weekday:
// "SU", "MO", "TU", "WE", "TH", "FR", "SA" in either case.
bool IsArcmailExt(std::string_view ext);
