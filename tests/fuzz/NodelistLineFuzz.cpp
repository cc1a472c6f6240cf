// A nodelist line from the net, after its keyword field: the fields split without fault, the
// node's compiled record reads back as the node, the flags give an online time that prints as
// ranges turning back into the same time, and a compiled record of any bytes fails cleanly.
//
// Input: the node kind, the address as four 16-bit parts, then the rest of the line; the same
// bytes are also read as a compiled record.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ftn/FidoNode.h"
#include "core/ftn/IpAddress.h"
#include "core/ftn/IpFlags.h"
#include "core/ftn/NodeItems.h"
#include "core/ftn/OnlineTimes.h"
#include "core/io/MemStreams.h"
#include "core/text/GlobalFail.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

bool SameNode(const TFidoNode& a, const TFidoNode& b) {
    return a.Kind == b.Kind && a.Addr == b.Addr && a.Hub == b.Hub && a.Speed == b.Speed && a.Name == b.Name &&
           a.Sysop == b.Sysop && a.Phone == b.Phone && a.Flags == b.Flags && a.Location == b.Location;
}

void CheckFlags(const std::string& flagsText, const TFidoAddress& addr) {
    (void)OnlineTimeFromFlags(flagsText, addr, false);
    (void)OnlineTimeFromFlags(flagsText, addr, true);
    (void)CheckWorktimeFlags(flagsText);
    (void)HasIpFlag(flagsText);
    const TOnlineSlots local = LocalOnlineTimeFromFlags(flagsText);
    const std::string ranges = OnlineTimeToText(local);
    FuzzCheck(LocalOnlineTimeFromFlags(TimeRangesToTFlags(ranges, true)) == local,
              "an online time prints as ranges that give it back");

    TStringColl flags;
    flags.AddTokens(flagsText, ',', false);
    for (int64_t i = 0; i < flags.Count(); ++i) {
        const std::string& flag = flags.StringAt(i);
        bool isLocal = false;
        (void)IsWorktimeFlag(flag, &isLocal);
        (void)IsIpFlag(flag);
        for (int allow = 0; allow < 4; ++allow) (void)ClassifyNodeItem(flag, allow & 1, allow & 2);
        (void)NodeItemLineKind(flag, flagsText);
        (void)IsItemConsistentWithFlags(flag, flagsText, true);
    }
    RemoveOnlineFlags(flags);
    RemoveIpFlags(flags);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const auto kind = static_cast<TNodeKind>(input.ConsumeIntegralInRange<uint8_t>(0, 10));
    TFidoAddress addr;
    addr.Zone = input.ConsumeIntegral<uint16_t>();
    addr.Net = input.ConsumeIntegral<uint16_t>();
    addr.Node = input.ConsumeIntegral<uint16_t>();
    addr.Point = input.ConsumeIntegral<uint16_t>();
    const std::string rest = input.ConsumeRemainingBytesAsString();

    TFidoNode node;
    node.ParseNdlFields(addr, kind, rest);
    for (const std::string* field : {&node.Name, &node.Location, &node.Sysop, &node.Phone})
        FuzzCheck(field->size() <= MaxNdlFieldLength, "fields are cut");
    FuzzCheck(node.Speed >= 0, "a speed is never negative");

    TxMemoryStream record;
    node.SaveToStream(record);
    record.SetPos(0);
    TFidoNode loaded;
    loaded.LoadFromStream(addr.Zone, addr.Net, record);
    FuzzCheck(SameNode(loaded, node) && record.GetPos() == record.Size(),
              "a node's record reads back as the node");

    CheckFlags(node.Flags, addr);
    int32_t port = -1;
    if (auto ip = ParseIpPort(node.Phone, &port))
        FuzzCheck(ParseIpPort(IpToStr(*ip), nullptr) == ip, "an IP prints back");
    (void)ParseHostPort(node.Phone, &port);
    (void)IsValidPhonePrefix(node.Phone);
    (void)StripPhoneSigns(node.Phone);

    TxCustomMemoryStream raw;
    raw.SetPointer(data, static_cast<int64_t>(size));
    try {
        TFidoNode any;
        any.LoadFromStream(addr.Zone, addr.Net, raw);
    } catch (const EGlobalFailure&) {
        // A cut or garbled record is an error the reader reports.
    }
    return 0;
}
