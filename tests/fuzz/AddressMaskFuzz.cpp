// Address masks from outside (override and password lists, routing rules) against any
// address: every mask terminates, a plain mask matches only when it is a valid mask, and an
// address matches its own text and every prefix mask made from it.
//
// Input: the address as four 16-bit parts, then the mask text.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ftn/AddressMasks.h"
#include "core/ftn/FidoAddrColl.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    TFidoAddress addr;
    addr.Zone = input.ConsumeIntegral<uint16_t>();
    addr.Net = input.ConsumeIntegral<uint16_t>();
    addr.Node = input.ConsumeIntegral<uint16_t>();
    addr.Point = input.ConsumeIntegral<uint16_t>();
    const std::string mask = input.ConsumeRemainingBytesAsString();

    const bool matched = MatchAddrMask(addr, mask);
    const bool valid = IsValidAddrMask(mask);
    (void)CheckAddrMaskList(mask, SilentOwner);
    if (mask.find('~') == std::string::npos) FuzzCheck(!matched || valid, "only a valid plain mask matches");

    TFidoAddrColl one;
    one.AddAddr(addr);
    FuzzCheck(one.MatchMaskList(mask) == AddrMatchesMaskList(addr, mask), "the list forms agree");

    const std::string own = FidoAddrStr(addr);
    FuzzCheck(MatchAddrMask(addr, own) && IsValidAddrMask(own), "an address matches its own text");
    const std::string parts[4] = {std::to_string(addr.Zone), std::to_string(addr.Net),
                                  std::to_string(addr.Node), std::to_string(addr.Point)};
    const size_t cut = size % 4;
    for (size_t k = 0; k <= parts[cut].size(); ++k) {
        std::string p[4] = {parts[0], parts[1], parts[2], parts[3]};
        p[cut] = p[cut].substr(0, k) + "*";
        const std::string prefix = p[0] + ":" + p[1] + "/" + p[2] + "." + p[3];
        FuzzCheck(MatchAddrMask(addr, prefix), "an address matches a prefix mask made from it");
    }
    return 0;
}
