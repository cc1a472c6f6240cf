/*
 * Holds the imported overrides for lookups by address while a new list can be swapped in.
 */
#include "config/imports/ImportedOverrides.h"

std::unique_ptr<TAbsNodeOvrColl> TImportedOvrList::Exchange(std::unique_ptr<TAbsNodeOvrColl> list) {
    std::lock_guard lock(lock_);
    // The swap leaves the old list in the parameter, which then goes back to the caller.
    list_.swap(list);
    return list;
}

std::optional<std::string> TImportedOvrList::FindOverride(const TFidoAddress& addr) const {
    std::lock_guard lock(lock_);
    if (!list_) return std::nullopt;
    for (int64_t i = 0; i < list_->Count(); ++i)
        if (list_->Rec(i)->Addr == addr) return list_->Rec(i)->Ovr;
    return std::nullopt;
}

TImportedOvrList& ImportedOverrides(bool dialup) {
    static TImportedOvrList dialupList;
    static TImportedOvrList ipList;
    return dialup ? dialupList : ipList;
}
