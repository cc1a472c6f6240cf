/*
 * Merges import records into a password or override table in two steps, so that positions stay
 * valid while questions are asked. DoImport looks up a record's address in a hashed index, asks
 * when the texts differ, and only marks the old entry while the new item goes to a separate
 * collection. DropRemovedEntries then deletes the marked entries, and AddrListToGrid shows the
 * table once the caller has joined the two collections. The passwords flag picks the item type and
 * must be the same in all these calls. ValidCronGrid stands apart and checks a grid of cron lines.
 */
#include "config/imports/ImportMerge.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "config/records/NodeRecs.h"
#include "core/base/xBase.h"
#include "core/ftn/xFido.h"
#include "core/text/xText.h"
#include "resources/LngIds.h"

namespace {

// ParseImportAddress gives no part below 0, so this mark cannot equal an address it has read.
constexpr TFidoAddress RemovedAddr{-1, -1, -1, -1};

// As the password grid draws a secret: one '*' a character.
std::string Masked(const std::string& secret) {
    return std::string(secret.size(), '*');
}

const std::string& ImportedText(const TImportRec& rec, bool dialup, bool passwords) {
    if (passwords) return rec.Password;
    return dialup ? rec.DialupOvr : rec.IpOvr;
}

bool Carries(const TImportRec& rec, bool dialup, bool passwords) {
    if (passwords) return rec.HasPassword();
    return !ImportedText(rec, dialup, passwords).empty();
}

// The target's entries by address, each address's in collection order: a record of the import
// finds its entry without a pass over the whole table (a pass per record made a big import
// quadratic in its size). Hashed, and the first entry of an address held in place: nearly every
// address has one entry, which then costs no list of its own.
class TEntryIndex {
public:
    // In password mode an entry is noted under each address of its list, so several keys can lead
    // to one position. The positions hold only while target's entries are neither removed nor
    // reordered.
    TEntryIndex(const TColl& target, bool passwords) {
        entries_.reserve(static_cast<size_t>(target.Count()));
        for (int64_t i = 0; i < target.Count(); ++i) {
            if (!passwords) {
                Note(target.At<TNodeOvr>(i)->Addr, i);
                continue;
            }
            const TFidoAddrColl& list = *target.At<TPasswordRec>(i)->List;
            for (int64_t n = 0; n < list.Count(); ++n) Note(list.Addr(n), i);
        }
    }
    // The first entry that claims the address, -1 when none.
    int64_t Find(const TFidoAddress& addr) const {
        const auto found = entries_.find(addr);
        return found == entries_.end() ? -1 : found->second.First;
    }
    // The entry found for the address has lost its claim to it.
    void Taken(const TFidoAddress& addr) {
        // With entries 0 and 3 for an address, the first call makes 3 the one found and the second
        // leaves -1, which Find reports as no entry.
        const auto found = entries_.find(addr);
        if (found == entries_.end()) return;
        TEntries& entries = found->second;
        if (entries.Later.empty()) {
            entries.First = -1;
            return;
        }
        entries.First = entries.Later.front();
        entries.Later.erase(entries.Later.begin());
    }

private:
    struct TEntries {
        int64_t First = -1;
        std::vector<int64_t> Later;
    };

    void Note(const TFidoAddress& addr, int64_t entry) {
        const auto [at, added] = entries_.try_emplace(addr);
        TEntries& entries = at->second;
        if (added) {
            entries.First = entry;
            return;
        }
        // A list that holds an address twice is one entry of it.
        const int64_t last = entries.Later.empty() ? entries.First : entries.Later.back();
        // Positions come in ascending order, so a repeat can only equal the last one noted and one
        // comparison is enough.
        if (last != entry) entries.Later.push_back(entry);
    }

    std::unordered_map<TFidoAddress, TEntries, TFidoAddrHash> entries_;
};

const std::string& EntryText(const TColl& target, int64_t i, bool passwords) {
    return passwords ? target.At<TPasswordRec>(i)->Password : target.At<TNodeOvr>(i)->Ovr;
}

// A password record loses just this address and keeps its others with the old password; an
// override entry has a single address and is marked as a whole.
void TakeClaim(TColl& target, int64_t i, const TFidoAddress& addr, bool passwords) {
    if (!passwords) {
        target.At<TNodeOvr>(i)->Addr = RemovedAddr;
        return;
    }
    TFidoAddrColl& list = *target.At<TPasswordRec>(i)->List;
    for (int64_t n = list.Count() - 1; n >= 0; --n)
        if (list.Addr(n) == addr) list.FreeAt(n);
}

TItemPtr NewItem(const TImportRec& rec, bool dialup, bool passwords) {
    if (passwords) {
        auto item = std::make_unique<TPasswordRec>();
        item->List->AddAddr(rec.Addr);
        item->Password = rec.Password;
        return item;
    }
    auto item = std::make_unique<TNodeOvr>();
    item->Addr = rec.Addr;
    item->Ovr = ImportedText(rec, dialup, passwords);
    return item;
}

} // namespace

// Returns false at Cancel with the claims of earlier Yes answers already taken and newItems partly
// filled, so the caller must not go on with either. The index is not told of new items: two
// records with one address that target does not hold are both added without a question.
bool DoImport(const TImportRecs& recs, TColl& newItems, TColl& target, bool dialup, bool passwords,
              TGridRows& grid, const TImportQuestion& ask) {
    bool all = false;
    TEntryIndex index(target, passwords);
    for (const TImportRec& rec : recs) {
        if (!Carries(rec, dialup, passwords)) continue;
        const std::string& text = ImportedText(rec, dialup, passwords);
        const int64_t entry = index.Find(rec.Addr);
        if (entry >= 0) {
            const std::string& old = EntryText(target, entry, passwords);
            if (old == text) continue;
            if (!all) {
                grid.SelectRow(grid.GridRow(static_cast<int>(entry) + 1));
                const std::string question =
                    passwords
                        ? FormatLng(LngPasswordConflict, FidoAddrStr(rec.Addr), Masked(old), Masked(text))
                        : FormatLng(LngOverrideConflict, FidoAddrStr(rec.Addr), old, text);
                const int answer = ask(question, grid.OwnerWindow());
                switch (answer) {
                case IdCancel:
                    return false;
                case IdNo:
                    continue;
                case IdAll:
                    all = true;
                    break;
                case IdYes:
                    break;
                default:
                    GlobalFail("DoImport mr = %d", answer);
                }
            }
            // Both calls belong together: without Taken the next record for this address would
            // find the entry that has just lost it.
            TakeClaim(target, entry, rec.Addr, passwords);
            index.Taken(rec.Addr);
        }
        newItems.Add(NewItem(rec, dialup, passwords));
    }
    return true;
}

void DropRemovedEntries(TColl& target, bool passwords) {
    // Backwards, so that a deletion does not move entries still to be looked at. A password record
    // goes only when it has no address left.
    for (int64_t i = target.Count() - 1; i >= 0; --i) {
        const bool removed = passwords ? target.At<TPasswordRec>(i)->List->Count() == 0
                                       : target.At<TNodeOvr>(i)->Addr == RemovedAddr;
        if (removed) target.FreeAt(i);
    }
}

void AddrListToGrid(TColl& coll, TGridRows& grid, bool passwords) {
    std::vector<std::pair<std::string, std::string>> rows;
    if (passwords) {
        for (int64_t i = 0; i < coll.Count(); ++i) {
            const TPasswordRec& rec = *coll.At<TPasswordRec>(i);
            rows.emplace_back(rec.List->AddrsToStr(), rec.Password);
        }
    } else {
        // Stable, so that the ways of one node keep their order.
        std::vector<TItemPtr> items = coll.DeleteAll();
        std::stable_sort(items.begin(), items.end(), [](const TItemPtr& a, const TItemPtr& b) {
            return CompareFidoAddr(static_cast<TNodeOvr&>(*a).Addr, static_cast<TNodeOvr&>(*b).Addr) < 0;
        });
        const TNodeOvr* previous = nullptr;
        for (TItemPtr& item : items) {
            const TNodeOvr& ovr = static_cast<TNodeOvr&>(*item);
            // Sorting has put equal addresses side by side, so comparing with the previous item is
            // enough; the texts "A" and "B" of one node become the row text "A B".
            if (previous && previous->Addr == ovr.Addr)
                rows.back().second += " " + ovr.Ovr;
            else
                rows.emplace_back(FidoAddrStr(ovr.Addr), ovr.Ovr);
            // The pointer is to the item itself, which stays where it is when its ownership goes
            // back to coll.
            previous = &ovr;
            coll.Add(std::move(item));
        }
    }
    grid.SetRowCount(grid.FixedRows() + std::max<int>(static_cast<int>(rows.size()), 1));
    // The blank pair makes the loop clear the one row that is kept for an empty table.
    if (rows.empty()) rows.emplace_back();
    for (size_t n = 0; n < rows.size(); ++n) {
        const int row = grid.GridRow(static_cast<int>(n) + 1);
        grid.SetCellText(1, row, rows[n].first);
        grid.SetCellText(2, row, rows[n].second);
    }
    grid.RenumberRows();
}

bool ValidCronGrid(TGridRows& grid) {
    const int rows = grid.DataRowCount();
    for (int n = 1; n <= rows; ++n) {
        const int row = grid.GridRow(n);
        const std::string error = CronRecError(grid.CellText(1, row));
        if (error.empty()) continue;
        grid.SelectRow(row);
        // The message names data row n, while SelectRow needs the grid's own row number.
        ShowError(FormatLng(LngInvalidCronLine, n, error), grid.OwnerWindow());
        return false;
    }
    return true;
}
