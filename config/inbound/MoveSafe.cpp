/*
 * Moves a received file to its inbound directory and settles name collisions. MoveToInbound checks
 * the entry's name, asks InboundForEntry for directory and mode, creates the directory and leaves
 * the move to MoveFileSafe. That function loops, because each collision may give the target a new
 * name that has to be tested again. The caller's target string follows these changes and names the
 * file's final place on success.
 */
#include "config/inbound/MoveSafe.h"

#include "config/inbound/BadWazoo.h"
#include "config/inbound/InboundChoice.h"
#include "config/ini/RegSwitches.h"
#include "core/base/xBase.h"
#include "core/ftn/xFido.h"
#include "core/io/xIo.h"
#include "core/text/xText.h"
#include "platform/DirectoryCalls.h"
#include "platform/Errors.h"
#include "platform/FileMoves.h"

namespace {

// The next name of an arcmail bundle: its weekday extension's last character raised by one.
bool BumpArcmailName(std::string& path) {
    // The extension counts its dot, so four characters mean three after it. "x.mo9" becomes
    // "x.moa"; "z" has no successor and ends the series, which also bounds the caller's loop.
    std::string dir, name, ext;
    SplitPath(path, dir, name, ext);
    if (ext.size() != 4 || !IsArcmailExt(ext)) return false;
    char& c = path.back();
    if (c == '9')
        c = 'a';
    else if ((c >= '0' && c <= '8') || (c >= 'A' && c <= 'Y') || (c >= 'a' && c <= 'y'))
        ++c;
    else
        return false;
    return true;
}

// The name under which to exists when only its case differs from to's.
std::optional<std::string> OtherCaseTwin(const std::string& to) {
    // An exact match is no twin: that collision is left for the move itself to report. The result
    // is joined without a separator, so dir must keep its trailing slash.
    std::string dir, name, ext;
    SplitPath(to, dir, name, ext);
    auto found = plat::FindNameNoCase(dir.empty() ? "." : dir, name + ext);
    if (!found || *found == name + ext) return std::nullopt;
    return dir + *found;
}

bool IsExistsError(uint32_t code) {
    return code == plat::ErrorFileExists || code == plat::ErrorAlreadyExists;
}

} // namespace

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        // As a signed char, a byte from 128 up would be negative and fail the test for control
        // characters.
        auto u = static_cast<unsigned char>(c);
        if (u < ' ' || u == 127 || c == '/' || c == '\\') return false;
    }
    return true;
}

bool MoveFileSafe(const std::string& from, std::string& to, bool replace, bool& replaced) {
    replaced = false;
    if (from.empty() || to.empty()) {
        SetErrorMsg(FormatSysError(Format("%s -> %s", from, to), plat::ErrorInvalidName));
        return false;
    }
    std::optional<bool> increment; // read at the first collision only
    for (;;) {
        // Looked up again on each pass, since a raised name can have a twin of its own.
        std::optional<std::string> twin = OtherCaseTwin(to);
        if (twin)
            plat::SetLastError(plat::ErrorAlreadyExists);
        else if (plat::MoveNoReplace(from, to))
            return true;
        // Saved at once, because the existence checks and the registry read below may overwrite
        // the thread's error.
        const uint32_t code = plat::LastError();
        // A move can fail with some other code although the target is there, so both names are
        // also checked directly.
        const bool exists = IsExistsError(code) || (plat::NameExists(from) && plat::NameExists(to));
        if (exists && replace) {
            // An existing file keeps its case.
            std::string target = twin ? *twin : to;
            if (plat::MoveReplace(from, target)) {
                to = std::move(target);
                replaced = true;
                return true;
            }
            break;
        }
        if (exists && !increment) increment = GetRegBool(RegSwitch::IncrementArcmail, false);
        if (!exists || !*increment || !BumpArcmailName(to)) {
            plat::SetLastError(code);
            break;
        }
    }
    SetErrorMsg(FormatSysError(Format("%s -> %s", from, to), plat::LastError()));
    return false;
}

bool MoveToInbound(const TBWZRec& entry, std::string& target, bool& replaced) {
    replaced = false;
    if (!IsPlainFileName(entry.Name)) {
        SetErrorMsg(Format("Invalid file name '%s'", EscapePercent(entry.Name, "")));
        return false;
    }
    TInboundChoice inbound = InboundForEntry(entry);
    // The name is joined only after the check above, so it cannot lead out of the inbound
    // directory.
    target = MakeFullPath(inbound.Dir, entry.Name);
    if (!CreateDirPath(inbound.Dir)) return false;
    if (!MoveFileSafe(BWZDataFileName(entry), target, inbound.Mode == InboundReplaceExisting, replaced))
        return false;
    (void)SetFileUnixTime(target, static_cast<uint32_t>(entry.Time));
    return true;
}
