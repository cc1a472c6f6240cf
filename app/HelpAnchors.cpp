// Which section of the user guide (resources/help) each help context opens. A dialog that gets a
// help context adds its row here; both guides have a section under every anchor of the table.
// Sections written for windows that have no context: master-password-prompt, info-window.

#include <array>

#include "app/HelpTopics.h"
#include "dialogs/HelpContext.h"

namespace {

constexpr std::array helpTopics = {
    // Menus of the window.
    THelpTopic{1520, "menu-config"},
    THelpTopic{1530, "menu-help"},
    THelpTopic{1540, "menu-line"},
    THelpTopic{1550, "menu-poll"},
    THelpTopic{1560, "menu-system"},
    THelpTopic{1570, "menu-tool"},
    THelpTopic{2070, "smartmenu"},
    THelpTopic{1380, "grid"},
    // Dial-up configuration.
    THelpTopic{1220, "dialup"},
    THelpTopic{1060, "dialup-line"},
    THelpTopic{1070, "dialup-station"},
    THelpTopic{1080, "dialup-port"},
    THelpTopic{1770, "dialup-line-bits"},
    THelpTopic{1090, "dialup-modem"},
    THelpTopic{1100, "dialup-restrictions"},
    // TCP/IP daemon, node overrides, modem commands.
    THelpTopic{1240, "tcpip-daemon"},
    THelpTopic{2100, "node-overrides"},
    THelpTopic{2180, "modem-commands"},
    // Events, polls, externals.
    THelpTopic{1900, "events-config"},
    THelpTopic{1890, "event-atoms"},
    THelpTopic{1950, "polls-setup"},
    THelpTopic{1880, "externals"},
    // File boxes, file requests, attaches.
    THelpTopic{2130, "file-boxes"},
    THelpTopic{1030, "file-requests-config"},
    THelpTopic{2170, "file-request-edit"},
    THelpTopic{1170, "attach-status"},
    // Paths, passwords, encrypted links.
    THelpTopic{1670, "paths"},
    THelpTopic{1020, "passwords"},
    THelpTopic{2050, "master-password"},
    THelpTopic{2040, "encrypted-links"},
    // Start-up, preferences, first run, import.
    THelpTopic{1320, "startup"},
    THelpTopic{PreferencesHelpContext, "preferences"},
    THelpTopic{StartWizardHelpContext, "start-wizard"},
    THelpTopic{2140, "import"},
    THelpTopic{2210, "import"},
    // Nodelist browser, address box, node inspector, nodelist configuration.
    THelpTopic{NodelistBrowserHelpContext, "nodelist-browser"},
    THelpTopic{AddressBoxHelpContext, "address-box"},
    THelpTopic{NodeWizzardHelpContext, "node-inspector"},
    THelpTopic{NodelistConfigHelpContext, "nodelist-config"},
};

} // namespace

std::span<const THelpTopic> HelpTopics() {
    return helpTopics;
}

std::string HelpAnchor(uint32_t context) {
    for (const THelpTopic& topic : helpTopics)
        if (topic.Context == context) return std::string(topic.Anchor);
    return {};
}
