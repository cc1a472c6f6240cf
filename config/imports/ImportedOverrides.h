#pragma once
// The node overrides read from the auxiliary nodes files at run time, one list for dial-up and
// one for TCP/IP, each under a lock of its own. A list is replaced whole by exchanging it under
// that lock; readers copy what they need and leave the lock before they take any other.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "config/records/NodeRecs.h"

class TImportedOvrList {
public:
    // Puts list in place (nil empties the list) and hands back the one it replaced, which the
    // caller frees after the exchange, outside the lock.
    [[nodiscard]] std::unique_ptr<TAbsNodeOvrColl> Exchange(std::unique_ptr<TAbsNodeOvrColl> list);
    // The override text of the first entry for the address.
    std::optional<std::string> FindOverride(const TFidoAddress& addr) const;

private:
    mutable std::mutex lock_;
    std::unique_ptr<TAbsNodeOvrColl> list_;
};

TImportedOvrList& ImportedOverrides(bool dialup);
