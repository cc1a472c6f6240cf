/*
 * Reads and replaces whole configuration files and wipes the memory that held their contents. A
 * read hands back the bytes with a status that keeps a missing file apart from a failed one. A
 * failed write leaves an error text that AskWriteRetry can show as a retry question. The stream
 * wipes its block whenever it shrinks, moves or dies.
 */
#include "config/CfgFiles.h"

#include <algorithm>
#include <vector>

#include "core/text/xText.h"
#include "core/base/xBase.h"
#include "platform/Errors.h"
#include "platform/StoredFiles.h"
#include "resources/LngIds.h"

TCfgFile::~TCfgFile() {
    WipeMemory(Bytes.data(), Bytes.size());
}

TCfgFile ReadCfgFile(const std::string& path) {
    TCfgFile file;
    switch (plat::ReadStoredFile(path, file.Bytes)) {
    case plat::WholeFileStatus::Read:
        file.Status = TCfgFileStatus::Read;
        break;
    case plat::WholeFileStatus::Missing:
        file.Status = TCfgFileStatus::Missing;
        break;
    case plat::WholeFileStatus::Failed:
        file.Status = TCfgFileStatus::Failed;
        // The last error is fetched at once, before another platform call can replace it.
        file.Error = FormatSysError(path, plat::LastError());
        break;
    }
    return file;
}

bool WriteCfgFile(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string why;
    if (plat::ReplaceFileAtomically(path, text, plat::ReplaceMode::OwnerOnly, why)) return true;
    error = path + ": " + why;
    return false;
}

bool AskWriteRetry(HWND owner, const std::string& error) {
    // Without a user interface nobody can answer, which counts as no retry.
    if (!UiServices()) return false;
    return MsgBoxCaption(error, MbRetryCancel | MbIconHand, owner, LngStr(LngCantWriteConfig)) == IdRetry;
}

TWipedMemoryStream::~TWipedMemoryStream() {
    WipeMemory(Data(), static_cast<size_t>(Capacity()));
}

// Rounds n up to a multiple of BlockStep and hands it back through the reference; one byte over a
// multiple costs a whole further step, and zero or less frees the block.
void TWipedMemoryStream::Realloc(int64_t& n) {
    std::vector<uint8_t>& block = Block();
    n = n <= 0 ? 0 : (n + BlockStep - 1) / BlockStep * BlockStep;
    const auto wanted = static_cast<size_t>(n);
    if (wanted <= block.size()) {
        // What is dropped is wiped, so that the spare memory behind the block never holds text.
        WipeMemory(block.data() + wanted, block.size() - wanted);
        block.resize(wanted);
        if (wanted == 0) block.shrink_to_fit();
        return;
    }
    if (wanted <= block.capacity()) {
        block.resize(wanted);
        return;
    }
    // The memory grows geometrically, so that a save stays linear in the size; the old memory is
    // wiped before it goes.
    std::vector<uint8_t> bigger;
    // Reserving first keeps the two calls below from moving the bytes again and leaving an unwiped
    // copy.
    bigger.reserve(std::max(wanted, block.capacity() * 2));
    bigger.assign(block.begin(), block.end());
    bigger.resize(wanted);
    // Must precede the swap, after which block names the new memory.
    WipeMemory(block.data(), block.size());
    block.swap(bigger);
}
