#pragma once
// The nodelist compiler: FTS-5000 nodelist and pointlist lines in, the net blocks and the net
// table of nodelist.bin out. It owns no file: the index goes to a stream the caller commits.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/nodelist/NdlFormat.h"
#include "core/ftn/xFido.h"
#include "core/io/xIo.h"

class TNdlCompiler {
public:
    // Writes the header with the pending net-table offset. out must be empty and seekable.
    explicit TNdlCompiler(TxStream& out);

    // The current address becomes (defaultZone, 0, 0, 0) before the first line of a file.
    void BeginFile(int32_t defaultZone);
    // True for an ordinary node line (node, Pvt, Hold, Down, unknown keyword) that was added:
    // the caller may pause after those.
    bool AddLine(std::string_view line);
    // The unpublished-zone entries, the last block, the net table and the header.
    void Finish();

    // A write came out short or the index outgrew its format; nothing more is written and the
    // index is not to be used.
    bool Failed() const { return failed_; }

    // Read by a progress view without a lock, for display only.
    std::atomic<int32_t> CurZone{0};
    std::atomic<int32_t> CurNet{0};
    std::atomic<int64_t> NodeCount{0};
    std::atomic<int64_t> NetCount{0};

    // Nodes that are dropped with a reason (a record too long to index).
    std::function<void(const std::string&)> Log;

private:
    struct ZoneSeen {
        int32_t Zone;
        bool Published;
    };

    bool AddNode(TNodeKind kind, std::string_view rest);
    void WriteBlock();
    ZoneSeen& NoteZone(int32_t zone);
    bool Write(const void* buf, size_t count);
    TxStream& out_;
    bool failed_ = false;
    TFidoAddress addr_;
    int32_t hub_ = 0;
    bool boss_ = false;
    int32_t blockZone_ = 0;
    int32_t blockNet_ = 0;
    std::vector<ZoneSeen> zones_;
    std::vector<TNdlNetEntry> entries_;
    // One node object serves every line; its record goes straight into the block being built.
    TFidoNode node_;
    int32_t firstNode_ = 0;
    std::vector<uint8_t> index_;
    std::vector<uint8_t> records_;
    std::vector<uint8_t> block_;
};

// Appends the node's record to records, cutting Location, then Name, then Sysop until it fits
// the index entry's size byte (Phone and Flags are kept); the record's size, or 0 when it still
// does not fit (nothing is appended then).
size_t AppendNodeRecord(TFidoNode& node, std::vector<uint8_t>& records);

// Sorted by zone, then by the net as left-justified five-character text, then by first node.
void SortNetEntries(std::vector<TNdlNetEntry>& entries);
