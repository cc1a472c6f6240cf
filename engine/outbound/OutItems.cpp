/*
 * Derives what a node shows from the files collected for it, and turns item codes, actions and
 * times into text. Recalc reads the file list and the status bits together, so both must be filled
 * before it runs; it then leaves the totals and the sort weight in the node's own fields.
 */
#include "engine/outbound/OutItems.h"

#include <unordered_set>

#include "core/text/GlobalFail.h"
#include "core/text/StrUtil.h"
#include "core/text/TimeUtil.h"
#include "engine/outbound/OutStatus.h"

uint16_t TOutFile::StatusSet() const {
    GlobalFail("OutFile %s StatusSet", Name);
}

std::string TOutFile::StatusText() const {
    return OutFileStatusText(Code);
}

std::string TOutFile::ActionText() const {
    return OutActionText(Action);
}

int64_t TOutFileColl::IndexOfName(const std::string& name) const {
    std::string upper = UpperCase(name);
    for (int64_t i = 0; i < Count(); ++i)
        if (UpperCase(File(i)->Name) == upper) return i;
    return -1;
}

// The file list is owned through a unique_ptr, so a copied node gets its own collection; a node
// without a list stays without one.
TOutNode::TOutNode(const TOutNode& other) : TOutItem(other), Status16(other.Status16) {
    if (other.Files) Files = CopyOf(*other.Files);
}

// A node carries a set of codes, not a single one, so asking for one is a fatal error; callers use
// StatusSet.
int32_t TOutNode::Status() const {
    GlobalFail("OutNode %s Status", Name);
}

std::string TOutNode::StatusText() const {
    return OutNodeStatusText(Status16);
}

void TOutNode::Recalc() {
    uint16_t collected = 0;
    uint64_t size = 0;
    uint32_t time = Time;
    if (Files) {
        for (int64_t i = 0; i < Files->Count(); ++i) {
            const TOutFile& file = *Files->File(i);
            // Marked before the error check, so a file that could not be examined still prevents a
            // placeholder for its code.
            collected = static_cast<uint16_t>(collected | (1u << file.Code));
            if (file.ErrorCode != 0) {
                Status16 |= 1u << OutNodeError;
                continue;
            }
            size += file.Size;
            // Keeps the earliest known time among the files with an action, starting from the
            // node's own; 0 means unknown and never wins.
            if (file.Action != OutActNone && file.Time != 0 && (time == 0 || file.Time < time))
                time = file.Time;
        }
    }
    bool busy = (Status16 >> OutBusy) & 1;
    for (int32_t code = OutCrashPkt; code <= OutPause && !busy; ++code) {
        if (!((Status16 >> code) & 1) || ((collected >> code) & 1)) continue;
        if (!Files) Files = std::make_unique<TOutFileColl>();
        auto placeholder = std::make_unique<TOutFile>();
        placeholder->Address = Address;
        placeholder->Code = static_cast<uint8_t>(code);
        Files->Add(std::move(placeholder));
    }
    // Summed in 64 bits and capped, so a total above 4 GB shows as the maximum instead of wrapping
    // to a small number.
    Size = static_cast<uint32_t>(size > UINT32_MAX ? UINT32_MAX : size);
    Time = time;
    Attr = OutNodeWeight(Status16);
}

std::string OutItemAge(const TOutItem& item) {
    return OutAgeText(item.Time, UnixTimeUtc());
}

void RemoveDuplicateFiles(TOutFileColl& files) {
    std::unordered_set<std::string> seen;
    for (int64_t i = 0; i < files.Count(); ++i) {
        // The slot is only emptied here, which keeps the indexes steady during the loop; Pack then
        // closes the gaps.
        if (!seen.insert(UpperCase(files.File(i)->Name)).second) (void)files.SetItemAt(i, nullptr);
    }
    files.Pack();
}
