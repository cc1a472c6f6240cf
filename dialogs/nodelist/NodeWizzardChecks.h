#pragma once
// What the node inspector tells about a node before it deletes it or takes its settings: the
// parts of the configuration that still name it, the settings it has, and the first setting
// that would not work.

#include <string>
#include <vector>

#include "config/wizard/NodeWizard.h"

// The lists that name the node by reference ("events", "dial-up restrictions", ...); a node
// named there cannot be deleted from the inspector.
std::vector<std::string> NodeUsers(const TNodeWizzardRec& rec);
// The settings that deleting the node removes ("encrypted link", "basic password", ...).
std::vector<std::string> NodeSettingNames(const TNodeWizzardRec& rec);
// "a", "a and b", "a, b and c".
std::string JoinNamesLng(const std::vector<std::string>& names);
// The message for the node's first setting that does not parse; empty when all do. The
// outgoing file box is resolved as the outbound's scan resolves it.
std::string NodeSettingsError(const TNodeWizzardRec& rec);
