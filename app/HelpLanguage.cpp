/*
 * Picks the help language by which page files exist on disk, then publishes it as a locale id and
 * a file name. SelectHelpLanguage refreshes the presence flags before it tests a language, so it
 * can run again when pages come or go. A choice that differs from the stored one is written back.
 */
#include "app/HelpLanguage.h"

#include <string_view>

#include "config/ini/RegSwitches.h"
#include "core/base/LngTools.h"
#include "core/ui/xUi.h"
#include "platform/FileOpen.h"

int HelpLcid = 0;
std::array<bool, 6> HelpFilesPresent{};
std::string HelpFile;

namespace {

constexpr std::array<std::string_view, 6> presenceOrder = {"rus", "eng", "ger", "dan", "dut", "spa"};
constexpr std::array<std::string_view, 6> acceptOrder = {"rus", "dut", "eng", "spa", "dan", "ger"};
constexpr std::array<std::string_view, 6> fallbackOrder = {"eng", "rus", "dut", "spa", "dan", "ger"};

struct LangLcid {
    std::string_view lang;
    int lcid;
};
constexpr LangLcid lcids[] = {{"spa", 1034}, {"dut", 2067}, {"ger", 3079},
                              {"dan", 6},    {"rus", 25},   {"eng", 2057}};

bool Present(std::string_view lang) {
    for (size_t i = 0; i < presenceOrder.size(); ++i)
        if (presenceOrder[i] == lang) return HelpFilesPresent[i];
    return false;
}

} // namespace

void SelectHelpLanguage() {
    std::string stored = GetHelpLng();
    for (size_t i = 0; i < presenceOrder.size(); ++i)
        HelpFilesPresent[i] = plat::PathExists(HelpFileName(presenceOrder[i]));
    std::string choice;
    for (std::string_view lang : acceptOrder)
        if (stored == lang && Present(lang)) choice = lang;
    if (choice.empty()) {
        // A station run in Russian reads the Russian guide until Help Language says otherwise.
        if (ResLngBase == LngBaseRussian && Present("rus")) choice = "rus";
        // The first present language wins. With "ger" stored but just dan and spa present, spa is
        // taken, as it stands before dan here, and HelpLcid becomes 1034.
        for (std::string_view lang : fallbackOrder)
            if (choice.empty() && Present(lang)) choice = lang;
        if (choice != stored) (void)SetHelpLng(choice);
    }
    // With no pages no row matches, so HelpLcid stays 0.
    HelpLcid = 0;
    for (const LangLcid& l : lcids)
        if (l.lang == choice) {
            HelpLcid = l.lcid;
            HelpFile = HelpFileName(choice);
        }
}
