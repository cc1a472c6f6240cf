/*
 * Builds the binary nodelist index from text lines fed in one at a time. A line carries only one
 * number of its address, so addr_, hub_ and boss_ keep the rest from line to line. AddNode gathers
 * records and index entries for the current net; WriteBlock flushes them when the zone or net
 * changes and notes the block's offset for the net table. The order is BeginFile, AddLine for the
 * file's lines, and Finish once after the last file, which writes the table and then its offset.
 */
#include "config/nodelist/NdlCompiler.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "core/text/xText.h"

namespace {

// Lines this long or longer are not nodelist lines.
constexpr size_t MaxNdlLineLength = 250;

void PutLE32(uint8_t* p, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}

void PutLE16(uint8_t* p, int32_t v) {
    // Only the low 16 bits are kept: 5020 (0x139C) is stored as 9C 13.
    const auto u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
}

// The number a node line begins with; 0 for none or one out of range, which rejects the line.
int32_t LineNumber(std::string_view rest, std::string_view& after) {
    const size_t comma = rest.find(',');
    const std::string_view digits = rest.substr(0, comma);
    after = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const uint32_t n = DecToInt(digits);
    if (digits.empty() || n == InvalidDec || n > static_cast<uint32_t>(MaxFidoAddrPart)) return 0;
    return static_cast<int32_t>(n);
}

// Pads with spaces on the right so that comparing keys gives text order: "50   " comes before
// "5020 ", which comes before "51   ", though 51 is the smaller number.
std::array<char, 5> NetKey(int32_t net) {
    std::array<char, 5> key;
    key.fill(' ');
    const std::string text = Format("%d", net);
    std::memcpy(key.data(), text.data(), std::min(text.size(), key.size()));
    return key;
}

// Appends to a byte vector that keeps its capacity from block to block.
class TAppendStream : public TxStream {
public:
    explicit TAppendStream(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    size_t Read(void*, size_t) override { return 0; }
    size_t Write(const void* buf, size_t count) override {
        const auto* bytes = static_cast<const uint8_t*>(buf);
        bytes_.insert(bytes_.end(), bytes, bytes + count);
        return count;
    }
    // The position is the end whatever is asked for, since Write can only append.
    int64_t Seek(int64_t, TSeekOrigin) override { return static_cast<int64_t>(bytes_.size()); }

private:
    std::vector<uint8_t>& bytes_;
};

} // namespace

// Measures by writing: each try saves the node, and a record over the limit is taken back and the
// current field cut by the excess. At 270 bytes with a 20-character Location the excess is 15, so
// 5 characters stay. A field that is already empty passes the cutting on to the next one. The
// caller's node keeps the shortened fields.
size_t AppendNodeRecord(TFidoNode& node, std::vector<uint8_t>& records) {
    TAppendStream sink(records);
    const size_t start = records.size();
    for (std::string* field : {&node.Location, &node.Name, &node.Sysop}) {
        for (;;) {
            node.SaveToStream(sink);
            const size_t size = records.size() - start;
            if (size <= static_cast<size_t>(NdlMaxRecordSize)) return size;
            records.resize(start);
            if (field->empty()) break;
            // The smaller of excess and length is cut, as the unsigned subtraction would wrap for
            // a field shorter than the excess.
            field->resize(field->size() -
                          std::min(size - static_cast<size_t>(NdlMaxRecordSize), field->size()));
        }
    }
    return 0;
}

void SortNetEntries(std::vector<TNdlNetEntry>& entries) {
    std::sort(entries.begin(), entries.end(), [](const TNdlNetEntry& a, const TNdlNetEntry& b) {
        if (a.Zone != b.Zone) return a.Zone < b.Zone;
        const auto ka = NetKey(a.Net);
        const auto kb = NetKey(b.Net);
        if (ka != kb) return ka < kb;
        return a.FirstNode < b.FirstNode;
    });
}

TNdlCompiler::TNdlCompiler(TxStream& out) : out_(out) {
    std::array<uint8_t, NdlHeaderSize> header{};
    PutLE32(header.data(), NdlSignature);
    PutLE32(header.data() + 4, NdlOffsetPending);
    (void)Write(header.data(), header.size());
}

// Failure is sticky: after one short write nothing more reaches the stream, so callers may ignore
// the result and rely on Failed().
bool TNdlCompiler::Write(const void* buf, size_t count) {
    if (failed_) return false;
    if (out_.Write(buf, count) != count) failed_ = true;
    return !failed_;
}

// The block being built stays open, so a file that goes on with the same zone and net adds to it.
void TNdlCompiler::BeginFile(int32_t defaultZone) {
    addr_ = SetFidoAddr(defaultZone, 0, 0, 0);
    hub_ = 0;
    boss_ = false;
}

bool TNdlCompiler::AddLine(std::string_view line) {
    if (line.empty() || line[0] == ';' || line.size() >= MaxNdlLineLength) return false;
    const size_t comma = line.find(',');
    if (comma == std::string_view::npos) return false;
    const std::string keyword = UpperCase(line.substr(0, comma));
    const std::string_view rest = line.substr(comma + 1);
    // An empty keyword means a point only after a Boss line; POINT lines leave that state on, and
    // the other keywords end it.
    if (keyword.empty()) return AddNode(boss_ ? TNodeKind::Point : TNodeKind::Node, rest);
    if (keyword == "POINT") return AddNode(TNodeKind::Point, rest);
    boss_ = false;
    if (keyword == "BOSS") {
        // The Boss line adds no node itself; it only sets the address that the following points
        // hang under.
        addr_ = ParseFidoAddr(rest).value_or(TFidoAddress{});
        boss_ = true;
        return false;
    }
    TNodeKind kind = TNodeKind::Unknown;
    if (keyword == "HUB")
        kind = TNodeKind::Hub;
    else if (keyword == "HOST" || keyword == "REGION")
        kind = TNodeKind::Host;
    else if (keyword == "ZONE")
        kind = TNodeKind::Zone;
    else if (keyword == "PVT")
        kind = TNodeKind::Pvt;
    else if (keyword == "HOLD")
        kind = TNodeKind::Hold;
    else if (keyword == "DOWN")
        kind = TNodeKind::Down;
    return AddNode(kind, rest);
}

bool TNdlCompiler::AddNode(TNodeKind kind, std::string_view rest) {
    std::string_view after;
    const int32_t number = LineNumber(rest, after);
    // Rejected before addr_ is touched, so a bad line does not shift the address of those after
    // it.
    if (number == 0) return false;
    switch (kind) {
    case TNodeKind::Point:
        addr_.Point = number;
        break;
    case TNodeKind::Hub:
        addr_.Node = number;
        addr_.Point = 0;
        hub_ = number;
        break;
    // "Host,5020" in zone 2 gives 2:5020/0; the old hub no longer applies in the new net.
    case TNodeKind::Host:
        addr_ = SetFidoAddr(addr_.Zone, number, 0, 0);
        hub_ = 0;
        break;
    case TNodeKind::Zone:
        addr_ = SetFidoAddr(number, 0, 0, 0);
        hub_ = 0;
        break;
    default:
        addr_.Node = number;
        addr_.Point = 0;
        break;
    }
    // Must run before the new record is appended, or the node would land in the previous net's
    // block.
    if (addr_.Zone != blockZone_ || addr_.Net != blockNet_) WriteBlock();
    if (kind == TNodeKind::Zone) NoteZone(number).Published = true;
    CurZone = addr_.Zone;
    CurNet = addr_.Net;

    node_.ParseNdlFields(addr_, kind, after);
    node_.Hub = hub_;
    const size_t size = AppendNodeRecord(node_, records_);
    // The address and hub stay moved even for a dropped node, so its points still get the right
    // address. Without a record there is no index entry either, which keeps the two in step.
    if (size == 0) {
        if (Log)
            Log(Format("Node %s dropped: its record does not fit %d bytes", FidoAddrStr(addr_),
                       NdlMaxRecordSize));
        return false;
    }
    std::array<uint8_t, NdlIndexEntrySize> entry{};
    entry[0] = static_cast<uint8_t>(size);
    PutLE16(entry.data() + 1, node_.Hub);
    PutLE16(entry.data() + 3, addr_.Node);
    PutLE16(entry.data() + 5, addr_.Point);
    if (index_.empty()) firstNode_ = addr_.Node;
    index_.insert(index_.end(), entry.begin(), entry.end());
    ++NodeCount;
    return kind != TNodeKind::Point && kind != TNodeKind::Hub && kind != TNodeKind::Host &&
           kind != TNodeKind::Zone;
}

TNdlCompiler::ZoneSeen& TNdlCompiler::NoteZone(int32_t zone) {
    auto it =
        std::find_if(zones_.begin(), zones_.end(), [zone](const ZoneSeen& z) { return z.Zone == zone; });
    if (it != zones_.end()) return *it;
    zones_.push_back({zone, false});
    return zones_.back();
}

void TNdlCompiler::WriteBlock() {
    const size_t count = index_.size() / NdlIndexEntrySize;
    if (count > 0) {
        NoteZone(blockZone_);
        // Taken before the write, as the table needs the block's start; offsets are stored as
        // signed 32-bit values.
        const int64_t pos = out_.GetPos();
        if (pos < 0 || pos > std::numeric_limits<int32_t>::max()) failed_ = true;
        // Nodes directly under a Zone line have net 0 and are filed under the zone's number: 2:0
        // becomes 2:2.
        entries_.push_back(
            {blockZone_, blockNet_ == 0 ? blockZone_ : blockNet_, firstNode_, static_cast<int32_t>(pos)});
        block_.resize(4 + index_.size() + records_.size());
        PutLE32(block_.data(), static_cast<int32_t>(count));
        std::memcpy(block_.data() + 4, index_.data(), index_.size());
        std::memcpy(block_.data() + 4 + index_.size(), records_.data(), records_.size());
        (void)Write(block_.data(), block_.size());
        ++NetCount;
        index_.clear();
        records_.clear();
    }
    // Done for an empty block too, which is how the very first node sets the block's zone and net.
    blockZone_ = addr_.Zone;
    blockNet_ = addr_.Net;
}

void TNdlCompiler::Finish() {
    // Flushing first also notes the zone of the last block, which the search for unpublished zones
    // needs.
    WriteBlock();
    // Collected apart from zones_, because AddLine below reaches NoteZone, which changes that
    // list.
    std::vector<int32_t> unpublished;
    for (const ZoneSeen& z : zones_)
        if (!z.Published) unpublished.push_back(z.Zone);
    for (int32_t zone : unpublished) {
        boss_ = false;
        (void)AddLine(
            Format("Zone,%d,%s,%s,%s,%s,%d,%s", zone, "...", "...", "...", "-Unpublished-", 300, "XA"));
    }
    WriteBlock();

    SortNetEntries(entries_);
    const int64_t tablePos = out_.GetPos();
    if (tablePos < 0 || tablePos > std::numeric_limits<int32_t>::max()) failed_ = true;
    std::vector<uint8_t> table(4 + entries_.size() * NdlNetEntrySize);
    PutLE32(table.data(), static_cast<int32_t>(entries_.size()));
    uint8_t* p = table.data() + 4;
    for (const TNdlNetEntry& e : entries_) {
        PutLE32(p, e.Zone);
        PutLE32(p + 4, e.Net);
        PutLE32(p + 8, e.FirstNode);
        PutLE32(p + 12, e.Offset);
        p += NdlNetEntrySize;
    }
    // Set before the table is written, so an oversized table is not written at all.
    if (entries_.size() > static_cast<size_t>(NdlMaxNetCount)) failed_ = true;
    (void)Write(table.data(), table.size());
    std::array<uint8_t, 4> offset{};
    PutLE32(offset.data(), static_cast<int32_t>(tablePos));
    // The offset goes in last, at byte 4 of the header; after any failure the pending mark stays
    // there and readers refuse the index.
    if (!failed_ && out_.Seek(4, TSeekOrigin::Begin) != 4) failed_ = true;
    (void)Write(offset.data(), offset.size());
}
