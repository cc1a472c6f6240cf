// The lines of a .REQ file come from the remote station: any text parses, and a recognised
// request never names anything but one file name or mask of at most 260 characters, so that
// the search cannot leave the configured directories.
//
// Input: the request file's text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/inbound/ReqLines.h"
#include "core/coll/StringColl.h"
#include "core/text/PathUtil.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TStringColl lines;
    if (!lines.LoadFromText(text)) return 0;
    const auto recs = ParseReqLines(lines);
    FuzzCheck(CollCount(recs.get()) <= lines.Count(), "at most one request a line");
    for (int64_t i = 0; i < CollCount(recs.get()); ++i) {
        const TReqRec& rec = *recs->At<TReqRec>(i);
        FuzzCheck(!rec.Files && !rec.Aliases, "nothing found yet");
        if (rec.Kind == TReqKind::Unrecognised) {
            FuzzCheck(!rec.Name.empty() && rec.Name.size() <= MaxReqLineLength, "the line is kept");
            continue;
        }
        FuzzCheck(rec.Kind == TReqKind::Plain || rec.Kind == TReqKind::Newer ||
                      rec.Kind == TReqKind::NotNewer,
                  "a known kind");
        FuzzCheck(!rec.Name.empty() && rec.Name.size() <= MaxReqNameLength, "a name of a file");
        FuzzCheck(rec.Name.find_first_of("/\\") == std::string::npos && !HasDriveLetter(rec.Name),
                  "no directory part");
        FuzzCheck(rec.Kind != TReqKind::Newer || rec.Time >= 1, "newer than a positive time");
        FuzzCheck(rec.Kind != TReqKind::NotNewer || rec.Time >= 0, "not newer than a time");
        FuzzCheck(rec.Kind != TReqKind::Plain || rec.Time == 0, "no time");
    }
    return 0;
}
