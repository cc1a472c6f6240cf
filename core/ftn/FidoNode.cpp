/*
 * Fills a node from a nodelist line or a compiled record, writes that record, and names and ranks
 * nodes. Lines go through ParseNdlFields and records through LoadFromStream, which must read the
 * fields in exactly the order SaveToStream writes them. RecSize and HasPoints are not part of the
 * record, and loading leaves them as they were.
 */
#include "core/ftn/FidoNode.h"

#include <array>
#include <limits>

#include "core/text/NumUtil.h"

namespace {

// Indexed by TNodeKind, so the order must follow the enum.
constexpr std::array<std::string_view, 11> NodeKindNames = {"?",   "Node", "Point", "Hub", "Host", "Zone",
                                                            "Pvt", "Hold", "Down",  "??",  "???"};

// Name, location, sysop, phone and speed; the flags are what remains.
constexpr size_t SplitFieldCount = 5;
constexpr size_t BlankedFieldCount = 3;

// Text that is no number or exceeds the int32_t range counts as speed 0.
int32_t NdlSpeed(std::string_view text) {
    const uint32_t speed = DecToInt(text);
    if (speed == InvalidDec || speed > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return 0;
    return static_cast<int32_t>(speed);
}

} // namespace

std::string_view NodeKindName(TNodeKind kind) {
    const auto index = static_cast<size_t>(kind);
    return index < NodeKindNames.size() ? NodeKindNames[index] : NodeKindNames.back();
}

// The object is reset first, so the arguments must not refer to its own fields.
// "A_B,X_Y,C_D,1-2,300,CM,XA" gives the name "A B", speed 300 and flags "CM,XA".
void TFidoNode::ParseNdlFields(const TFidoAddress& addr, TNodeKind kind, std::string_view lineRest) {
    *this = TFidoNode();
    Addr = addr;
    Kind = kind;
    size_t field = 0;
    std::string text;
    for (char c : lineRest) {
        if (c == ',' && field < SplitFieldCount) {
            switch (field) {
            case 0:
                Name = text;
                break;
            case 1:
                Location = text;
                break;
            case 2:
                Sysop = text;
                break;
            case 3:
                Phone = text;
                break;
            default:
                Speed = NdlSpeed(text);
                break;
            }
            ++field;
            text.clear();
            continue;
        }
        if (field < BlankedFieldCount && c == '_') c = ' ';
        // Characters beyond the limit are dropped, while the scan still goes on to the next comma.
        if (text.size() < MaxNdlFieldLength) text += c;
    }
    Flags = text;
}

void TFidoNode::SaveToStream(TxStream& stream) const {
    stream.WriteInt(Hub);
    stream.WriteInt(Addr.Node);
    stream.WriteInt(Addr.Point);
    stream.WriteByte(static_cast<uint8_t>(Kind));
    stream.WriteStr(Name);
    stream.WriteStr(Sysop);
    stream.WriteInt(Speed);
    stream.WriteStr(Phone);
    stream.WriteStr(Flags);
    stream.WriteStr(Location);
}

void TFidoNode::LoadFromStream(int32_t zone, int32_t net, TxStream& stream) {
    Hub = stream.ReadInt();
    Addr.Zone = zone;
    Addr.Net = net;
    Addr.Node = stream.ReadInt();
    Addr.Point = stream.ReadInt();
    Kind = static_cast<TNodeKind>(stream.ReadByte());
    Name = stream.ReadStr();
    Sysop = stream.ReadStr();
    Speed = stream.ReadInt();
    Phone = stream.ReadStr();
    Flags = stream.ReadStr();
    Location = stream.ReadStr();
}

int NodeLevel(const TFidoNode& node) {
    if (node.Addr.Point != 0) return 6;
    if (node.Addr.Node != 0) return node.Hub == node.Addr.Node ? 4 : 5;
    // Node and point are 0 from here on: 2:2/0 gives 1, 2:50/0 gives 2 and 2:5020/0 gives 3.
    if (node.Addr.Net == node.Addr.Zone) return 1;
    return node.Addr.Net >= 100 ? 3 : 2;
}
