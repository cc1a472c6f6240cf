/*
 * Turns one node record into texts for the user: which lists still refer to the node, which
 * settings it has, and what is wrong with the first setting that fails its check. The two name
 * collectors pair a condition with a language string, and their results can be strung together by
 * JoinNamesLng. NodeSettingsError runs its checks in a fixed order and stops at the first message,
 * with an empty string meaning that nothing was found.
 */
#include "dialogs/nodelist/NodeWizzardChecks.h"

#include "config/records/CfgContainer.h"
#include "core/base/LngTools.h"
#include "core/ftn/CronRecord.h"
#include "core/ftn/Flavours.h"
#include "core/ftn/Overrides.h"
#include "core/text/xText.h"
#include "engine/outbound/FileBoxDirs.h"
#include "resources/LngIds.h"

std::vector<std::string> NodeUsers(const TNodeWizzardRec& rec) {
    std::vector<std::string> names;
    // The order of the rows is the order of the names in the result. A list counts when it is not
    // empty, the two IP entries when their flag is set.
    const std::pair<bool, int32_t> users[] = {{!rec.Events.empty(), LngNamedInEvents},
                                              {!rec.Restricts.empty(), LngNamedInDialupRestrictions},
                                              {rec.InDaemonRestrict, LngNamedInIpRestrictions},
                                              {!rec.Stations.empty(), LngNamedInDialupAkas},
                                              {rec.InIpAka, LngNamedInIpAkas}};
    for (const auto& [named, text] : users)
        if (named) names.push_back(LngStr(text));
    return names;
}

std::vector<std::string> NodeSettingNames(const TNodeWizzardRec& rec) {
    std::vector<std::string> names;
    const std::pair<bool, int32_t> settings[] = {{rec.Encrypted, LngSettingEncryptedLink},
                                                 {!rec.Password.empty(), LngSettingPassword},
                                                 {!rec.DialupOvr.empty(), LngSettingDialupOverrides},
                                                 {!rec.IpOvr.empty(), LngSettingIpOverrides},
                                                 {!rec.InFileBox.empty(), LngSettingInFileBox},
                                                 {!rec.OutFileBox.empty(), LngSettingOutFileBox},
                                                 {!rec.PerPoll.empty(), LngSettingPeriodicalPoll},
                                                 {!rec.ExtPoll.empty(), LngSettingExternalPoll},
                                                 {!rec.PostProc.empty(), LngSettingPostProcessor}};
    for (const auto& [has, text] : settings)
        if (has) names.push_back(LngStr(text));
    return names;
}

std::string JoinNamesLng(const std::vector<std::string>& names) {
    std::string joined;
    for (size_t i = 0; i < names.size(); ++i) {
        // With three names, i = 1 gets a comma and i = 2, the last, gets the language's joining
        // word. A single name gets no separator, and no names give an empty string.
        if (i > 0) joined += i + 1 == names.size() ? LngStr(LngListLastJoin) : std::string(", ");
        joined += names[i];
    }
    return joined;
}

namespace {

// The text has the form "letter|directories". Without a bar, or with either side blank after
// trimming, there is nothing to resolve and no error is reported.
std::string OutFileBoxError(const TNodeWizzardRec& rec) {
    const size_t bar = rec.OutFileBox.find('|');
    if (bar == std::string::npos) return {};
    const std::string letter = TrimBlanks(rec.OutFileBox.substr(0, bar));
    TFileBoxCfg box;
    box.Dirs = TrimBlanks(rec.OutFileBox.substr(bar + 1));
    if (letter.empty() || box.Dirs.empty()) return {};
    std::string root;
    {
        // The lock covers only the copying of the root, so the directory look-up below runs on a
        // local string without holding the configuration.
        TCfgLock lock;
        if (const TFileBoxCfgColl* boxes = Cfg().FileBoxes.get()) root = boxes->Root;
    }
    const std::string addr = FidoAddrStr(rec.Addr);
    const std::string templ = box.DirName(root, 0);
    std::string error;
    TFileBoxDirColl dirs;
    if (GetFileBoxDirColl({addr, templ, FlavourFromChar(letter[0]), nullptr, nullptr, &error}, dirs))
        return {};
    // An empty result means success to the caller, so a failure that came without a message is
    // reported with the box text itself.
    return error.empty() ? rec.OutFileBox : error;
}

} // namespace

std::string NodeSettingsError(const TNodeWizzardRec& rec) {
    std::string badWay, errText;
    if (!CheckOverride(rec.DialupOvr, true, &badWay, &errText))
        return FormatLng(LngBadDialupOverrideItem, badWay, errText);
    if (!CheckOverride(rec.IpOvr, false, &badWay, &errText))
        return FormatLng(LngBadIpOverrideItem, badWay, errText);
    if (std::string error = OutFileBoxError(rec); !error.empty()) return error;
    // An empty poll means none is set, so it skips the schedule check.
    if (!rec.PerPoll.empty()) return CronRecError(rec.PerPoll);
    return {};
}
