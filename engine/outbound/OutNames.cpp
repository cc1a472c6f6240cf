/*
 * Builds the upper-case name an outbound file should have and then finds the spelling that is on
 * the disk. OutboundFileName composes the path from zone directory, node and point;
 * ExistingOutboundPath walks it component by component below the root's parent, and
 * FindOutboundFile adds the answer whether the file is there. A shared NoCaseNames lets many
 * look-ups of one pass reuse their listings.
 */
#include "engine/outbound/OutNames.h"

#include "core/text/NumUtil.h"
#include "core/text/PathUtil.h"
#include "core/text/StrUtil.h"
#include "engine/outbound/OutStatus.h"
#include "platform/DirectoryCalls.h"
#include "platform/FileMoves.h"
#include "platform/NoCaseNames.h"

namespace {

// Zone 2 gives "002" and zone 4096 gives "1000".
std::string HexAtLeast3(uint32_t v) {
    return v > 0xFFF ? HexStr(v) : HexStr3(v);
}

// Keeps the trailing slash: a root of "/var/out" gives "/var/".
std::string RootParent(const TOutboundPaths& paths) {
    std::string dir, name, ext;
    SplitPath(paths.Root, dir, name, ext);
    return dir;
}

} // namespace

std::string OutboundZoneDir(const TOutboundPaths& paths, int32_t zone) {
    if (zone == 0 || static_cast<uint32_t>(zone) == paths.DefaultZone) return paths.Root;
    std::string dir, name, ext;
    SplitPath(paths.Root, dir, name, ext);
    return dir + name + "." + HexAtLeast3(static_cast<uint32_t>(zone));
}

// Net 5020, node 1042, point 5 give "139C0412.PNT/00000005" before the extension.
std::string OutboundFileName(const TOutboundPaths& paths, const TFidoAddress& addr, int32_t code) {
    std::string base = OutboundZoneDir(paths, addr.Zone) + "/" + HexStr4(static_cast<uint32_t>(addr.Net)) +
                       HexStr4(static_cast<uint32_t>(addr.Node));
    if (addr.Point != 0) base += ".PNT/" + HexStr8(static_cast<uint32_t>(addr.Point));
    return base + std::string(OutExtension(code));
}

// The root's name is expected without its extension, as OutboundZoneDir drops it too. An ending of
// ".000" gives nothing, since zone 0 has no directory of its own.
std::optional<int32_t> ZoneOfOutboundDir(std::string_view rootName, std::string_view dirName) {
    // Zones up to 4095 are written with three digits and the larger ones with four.
    if (dirName.size() != rootName.size() + 4 && dirName.size() != rootName.size() + 5) return std::nullopt;
    if (!plat::SameNameNoCase(dirName.substr(0, rootName.size()), rootName) ||
        dirName[rootName.size()] != '.')
        return std::nullopt;
    int32_t zone = HexToInt(dirName.substr(rootName.size() + 1));
    if (zone <= 0 || zone > MaxFidoAddrPart) return std::nullopt;
    return zone;
}

std::string ExistingOutboundPath(const TOutboundPaths& paths, const std::string& path,
                                 plat::NoCaseNames* names, bool* exists) {
    // With the pass's names the walk below tries each exact component itself.
    if (!names && plat::NameExists(path)) {
        if (exists) *exists = true;
        return path;
    }
    // A path that does not start with the root's parent, compared exactly, is returned unchanged.
    std::string parent = RootParent(paths);
    if (parent.empty() || path.compare(0, parent.size(), parent) != 0) {
        if (exists) *exists = plat::NameExists(path);
        return path;
    }
    std::string found = StripBackslash(parent);
    size_t pos = parent.size();
    bool missing = false;
    // The last component ends at the path's size, which puts pos one past it and stops the loop.
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        std::string component = path.substr(pos, end - pos);
        if (!component.empty()) {
            std::optional<std::string> name;
            if (!missing && names)
                name = end == path.size() ? names->Find(found, component) : names->FindDir(found, component);
            else if (!missing)
                name = plat::FindNameNoCase(found, component);
            // After the first missing component nothing below it can exist, so the rest is
            // appended as given without further look-ups.
            if (!name) missing = true;
            found = MakeFullPath(found, name ? *name : component);
        }
        pos = end + 1;
    }
    if (exists) *exists = !missing;
    return found;
}

std::optional<std::string> FindOutboundFile(const TOutboundPaths& paths, const TFidoAddress& addr,
                                            int32_t code, plat::NoCaseNames* names) {
    bool exists = false;
    // A path comes back even when nothing was found, so existence has to be asked separately.
    std::string path = ExistingOutboundPath(paths, OutboundFileName(paths, addr, code), names, &exists);
    // The pass's walk has looked at every component already.
    if (names ? !exists : !plat::NameExists(path)) return std::nullopt;
    return path;
}

// Only the letters A to Z after the last slash change: "/out/139C0412.PKT" becomes
// "/out/139c0412.pkt". MovePacket uses this to reject a new name that is taken in lower case.
std::string LowerCaseOutboundName(const std::string& path) {
    std::string lower = path;
    size_t slash = lower.rfind('/');
    for (size_t i = slash == std::string::npos ? 0 : slash + 1; i < lower.size(); ++i)
        if (lower[i] >= 'A' && lower[i] <= 'Z') lower[i] = static_cast<char>(lower[i] - 'A' + 'a');
    return lower;
}
