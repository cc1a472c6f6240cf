// Other mailers' configurations are outside text: any text of any kind reads without a crash or a
// hang, a file that includes itself (by any spelling of its name) is read once, and every record
// names an address inside the FTN ranges.
//
// Input: the first byte picks the kind (BinkD, Bink/+, T-Mail, Xenia, a T-Mail substitution or
// security list); the rest is the file, which lies in the scratch directory as cfg.txt.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "config/imports/AlienCfg.h"
#include "config/imports/ImportLog.h"
#include "tests/fuzz/CfgFiles.h"

namespace {

constexpr TImportKind Kinds[] = {TImportKind::BinkD, TImportKind::BinkPlus,   TImportKind::TMail,
                                 TImportKind::Xenia, TImportKind::TMailSubst, TImportKind::TMailSecurity};

bool InFtnRange(int32_t part) {
    return part >= 0 && part <= MaxFidoAddrPart;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        SetImportLog([](std::string_view) {});
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;
    const TImportKind kind = Kinds[data[0] % std::size(Kinds)];
    const std::string file = (ScratchDir() / "cfg.txt").string();
    WriteScratchFile(file, data + 1, size - 1);

    TImportDefaultAddr def;
    def.Addr.Zone = 2;
    TImportRecs recs;
    ImportAlienCfg(file, recs, kind, def);
    FuzzCheck(recs.size() <= size * 4, "a handful of records a line at most");
    for (const TImportRec& rec : recs)
        FuzzCheck(InFtnRange(rec.Addr.Zone) && InFtnRange(rec.Addr.Net) && InFtnRange(rec.Addr.Node) &&
                      InFtnRange(rec.Addr.Point),
                  "an address inside the FTN ranges");
    return 0;
}
