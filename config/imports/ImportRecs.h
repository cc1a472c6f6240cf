#pragma once
// What an import of another mailer's configuration reads into: one record per node statement,
// the source kinds, and the default address that completes the partial addresses of a text
// configuration.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ftn/FidoAddress.h"

class TImportRec {
public:
    TFidoAddress Addr;
    // Empty: none.
    std::string DialupOvr;
    std::string IpOvr;
    std::string Password;

    // A password given as "-" counts as none.
    bool HasPassword() const { return !Password.empty() && Password != "-"; }
};

using TImportRecs = std::vector<TImportRec>;

// The answers of the import chooser, then the lists that a T-Mail configuration names.
enum class TImportKind : int32_t {
    BinkD = 1,
    BinkPlus = 2,
    TMail = 3,
    Xenia = 4,
    FrontDoor = 5,
    MainDoor = 6,
    TMailSubst = 7,
    TMailSecurity = 8,
};

// Node -1 while no ADDRESS statement has set it.
struct TImportDefaultAddr {
    TFidoAddress Addr{0, 0, -1, 0};

    bool NodeSet() const { return Addr.Node >= 0; }
};

// Zone from [Main] DefaultZone, the node unset.
TImportDefaultAddr InitialImportAddr();

// node, node.point, .point, net/node[.point] or zone:net/node[.point] before an at-sign, digits
// only; the missing parts from the default, a missing point 0; every part at most 65535.
std::optional<TFidoAddress> ParseImportAddress(std::string_view text, const TImportDefaultAddr& def);
