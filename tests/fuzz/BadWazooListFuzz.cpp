// badwazoo.lst is a text file that the user may edit by hand: any text loads without a crash,
// every entry kept prints back to a line that reads as the same entry, and the list written
// back reads as the list in memory and is not written a second time.
//
// Input: the file's text. Data files exist for the numbers 000 to 00f.

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/inbound/BadWazoo.h"
#include "config/inbound/BadWazooText.h"
#include "config/ini/MemVorIni.h"
#include "tests/fuzz/CfgFiles.h"

namespace {

constexpr int DataFiles = 16;

bool SameEntry(const TBWZRec& a, const TBWZRec& b) {
    return a.Name == b.Name && a.Number == b.Number && a.Size == b.Size && a.Time == b.Time &&
           a.Received == b.Received && a.Kind == b.Kind && a.Addr == b.Addr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        InitScratchConfig();
        UpdateMemVorIni([](TMemVorIni& v) {
            v.TempInbound.clear();
            v.UseOEM = false;
        });
        return true;
    }();
    (void)ready;
    for (int n = 0; n < DataFiles; ++n) {
        const std::string path = (ScratchDir() / ("badwazoo." + BWZNumberText(n))).string();
        if (!std::ifstream(path)) WriteScratchFile(path, data, 0);
    }
    const std::string list = (ScratchDir() / "badwazoo.lst").string();
    WriteScratchFile(list, data, size);

    FuzzCheck(OpenBWZLog(), "a list always opens");
    TBWZColl& coll = *BWZList();
    for (int64_t i = 0; i < coll.Count(); ++i) {
        const TBWZRec& rec = *coll.Entry(i);
        TBWZLine again = ParseBWZLine(BWZLineText(rec));
        FuzzCheck(again.Kind == TBWZLineKind::Entry && SameEntry(*again.Rec, rec),
                  "an entry prints back to itself");
    }
    {
        auto lock = coll.Locked();
        FuzzCheck(coll.Update(), "the list is written");
        FuzzCheck(ReadScratchFile(list) == BWZListText(coll), "the file holds the list");
        FuzzCheck(coll.LastText == BWZListText(coll), "a written list is not written again");
    }
    FuzzCheck(CloseBWZLog(), "the list closes");
    return 0;
}
