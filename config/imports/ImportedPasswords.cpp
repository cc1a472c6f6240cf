/*
 * Holds the one imported password list, which a lookup and an exchange reach one at a time under
 * its lock.
 */
#include "config/imports/ImportedPasswords.h"

std::unique_ptr<TPasswordColl> TImportedPwdList::Exchange(std::unique_ptr<TPasswordColl> list) {
    std::lock_guard lock(lock_);
    list_.swap(list);
    return list;
}

std::string TImportedPwdList::GetPassword(const TFidoAddress& addr) const {
    std::lock_guard lock(lock_);
    return list_ ? list_->GetPassword(addr) : std::string();
}

TImportedPwdList& ImportedPasswords() {
    static TImportedPwdList list;
    return list;
}
