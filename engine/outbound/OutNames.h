#pragma once
// Names of outbound files: zone directories beside the root, a directory per point's boss, the
// node's eight hexadecimal digits and the status code's extension. The outbound is shared with
// programs that write lower case and with ones that write upper case, so an existing file or
// directory is found in whatever case it has; a new one gets the upper-case name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ftn/FidoAddress.h"

namespace plat {
class NoCaseNames;
}

struct TOutboundPaths {
    // Absolute, without a trailing "/".
    std::string Root;
    // Mail for this zone (and zone 0) lies in the root itself.
    uint32_t DefaultZone = 0;
};

// The directory of the zone: the root, or the root's name with the zone as at least three
// upper-case hex digits for its extension (the root's own extension dropped), beside the root.
std::string OutboundZoneDir(const TOutboundPaths& paths, int32_t zone);
// The node's base (directory + "NNNNnnnn", for a point + ".PNT/PPPPPPPP") and the code's
// extension; code 12 gives the base itself. The name the design gives, in upper case.
std::string OutboundFileName(const TOutboundPaths& paths, const TFidoAddress& addr, int32_t code);
// The zone that a directory name beside the root stands for: the root's name, a dot and three or
// four hex digits (any case); nothing for other names.
std::optional<int32_t> ZoneOfOutboundDir(std::string_view rootName, std::string_view dirName);

// path as it exists: each component below the root's parent taken in the case found on the disk,
// the missing ones as given. Needs no directory listing when the exact name exists; with names,
// a directory is listed once for all the look-ups of a pass made with them, and the directories
// on the way are found once for the pass. With names, exists tells whether every component was
// found (the name exists).
std::string ExistingOutboundPath(const TOutboundPaths& paths, const std::string& path,
                                 plat::NoCaseNames* names = nullptr, bool* exists = nullptr);
// The outbound file of the code as it exists in any case, nothing when there is none.
std::optional<std::string> FindOutboundFile(const TOutboundPaths& paths, const TFidoAddress& addr,
                                            int32_t code, plat::NoCaseNames* names = nullptr);
// The path with its file name in lower case, which programs writing lower case look for (binkd
// and the tossers); the directories stay as they are.
std::string LowerCaseOutboundName(const std::string& path);
