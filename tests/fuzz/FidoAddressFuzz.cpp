// FTN addresses and address lists from outside (EMSI packets, nodelists, lists typed by hand):
// every split terminates, a parsed address prints back to a text that parses to it, and a
// parsed list prints back to the same list, in text and in its stored form.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ftn/FidoAddrColl.h"
#include "core/io/MemStreams.h"
#include "tests/fuzz/FuzzCheck.h"

// Runs three independent stages on the same text, the splits, one address and a list, and a
// refusal in one doesn't keep the next from running. Empty input goes through all of them too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Bit 0 and bit 1 drive the two switches, so 0 to 3 covers all four pairings.
    for (int flags = 0; flags < 4; ++flags) {
        Ta4s parts;
        if (!SplitFidoAddrEx(text, parts, flags & 1, flags & 2)) continue;
        for (const std::string& part : parts) FuzzCheck(!part.empty(), "a split gives four parts");
    }

    std::string err;
    const auto addr = ParseFidoAddrMsg(text, &err);
    // Both sides are optionals, so two refusals compare equal, and otherwise the addresses must
    // match.
    FuzzCheck(addr == ParseFidoAddr(text) && IsFidoAddr(text) == addr.has_value(), "the parse forms agree");
    FuzzCheck(addr.has_value() == err.empty(), "a message exactly for a failure");
    if (addr) {
        for (int32_t part : {addr->Zone, addr->Net, addr->Node, addr->Point})
            FuzzCheck(part >= 0 && part <= MaxFidoAddrPart, "parts lie in range");
        FuzzCheck(ParseFidoAddr(FidoAddrStr(*addr)) == addr, "an address prints back to itself");
        TxMemoryStream s;
        WriteFidoAddr(s, *addr);
        // Writing leaves the position behind the stored address, so it goes back to 0 before
        // reading.
        s.SetPos(0);
        FuzzCheck(ReadFidoAddr(s) == *addr, "an address stores as itself");
    }

    for (bool skipBad : {false, true}) {
        TStringColl rest;
        std::string listErr;
        auto list = ParseAddrList(text, &listErr, &rest, skipBad);
        // Holds with skipBad as well: a list that is returned must come without a message.
        FuzzCheck(!list == !listErr.empty(), "a list fails with a message");
        if (!list) continue;
        FuzzCheck(list->Count() > 0, "a parsed list is not empty");
        auto again = AddrListFromStr(list->AddrsToStr());
        FuzzCheck(again && again->AddrsToStr() == list->AddrsToStr(), "a list prints back to itself");

        TxMemoryStream s;
        list->Store(s);
        s.SetPos(0);
        TFidoAddrColl loaded;
        loaded.Load(s);
        FuzzCheck(loaded.AddrsToStr() == list->AddrsToStr() &&
                      loaded.CalcCrc(0xFFFFFFFF) == list->CalcCrc(0xFFFFFFFF),
                  "a list stores as itself");

        // The list may repeat an address, so sorted can end up shorter: A, B, A should leave two
        // entries. Each original address must still be found, and the strict comparison below
        // fails on equal neighbours as well as on wrong order.
        TFidoAddrColl sorted;
        for (int64_t i = 0; i < list->Count(); ++i) sorted.InsertAddr(list->Addr(i));
        for (int64_t i = 0; i < list->Count(); ++i)
            FuzzCheck(sorted.HasAddr(list->Addr(i)), "inserted is held");
        for (int64_t i = 1; i < sorted.Count(); ++i)
            FuzzCheck(CompareFidoAddr(sorted.Addr(i - 1), sorted.Addr(i)) < 0, "sorted and unique");
        // The printed addresses serve here as the masks.
        FuzzCheck(sorted.MatchMaskList(list->AddrsToStr()), "a list matches its own addresses");
    }
    return 0;
}
