#pragma once
// The session passwords read from the auxiliary passwords file at run time, under a lock of
// their own. The list is replaced whole by exchanging it under that lock.

#include <memory>
#include <mutex>
#include <string>

#include "config/records/NodeRecs.h"

class TImportedPwdList {
public:
    // Puts list in place (nil empties the list) and hands back the one it replaced, which the
    // caller frees after the exchange, outside the lock.
    [[nodiscard]] std::unique_ptr<TPasswordColl> Exchange(std::unique_ptr<TPasswordColl> list);
    // The password of the first record that holds the address; empty when none.
    std::string GetPassword(const TFidoAddress& addr) const;

private:
    mutable std::mutex lock_;
    std::unique_ptr<TPasswordColl> list_;
};

TImportedPwdList& ImportedPasswords();
