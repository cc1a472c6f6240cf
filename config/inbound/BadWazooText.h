#pragma once
// The text form of badwazoo.lst: a header, an empty line and one line per entry, CR LF line ends.

#include <memory>
#include <string>
#include <string_view>

#include "config/inbound/BadWazoo.h"

constexpr std::string_view BWZHeader =
    "; Do not modify this file while Kelvo (or Kelvo brunch) is running, your changes may be overwritten";

// The number in lower-case hex, at least three digits: the list's first field and the data
// file's extension.
std::string BWZNumberText(int32_t number);

// "%.3x %s %d %d %d %d %s": number, name with control characters, blanks and "%" escaped, size,
// time, received, kind, sender.
std::string BWZLineText(const TBWZRec& entry);
std::string BWZListText(const TBWZColl& list);

enum class TBWZLineKind {
    Skipped, // empty or a comment
    Ignored, // no number or a bad name: the line is left out
    Invalid, // a number field is bad: the entry goes, and its data file with it
    Entry,
};

struct TBWZLine {
    TBWZLineKind Kind = TBWZLineKind::Skipped;
    // Set for Invalid (the number only) and Entry.
    std::unique_ptr<TBWZRec> Rec;
};

TBWZLine ParseBWZLine(std::string_view line);
