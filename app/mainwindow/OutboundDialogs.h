#pragma once
// The dialogs and the desktop as the outbound commands use them: the address box, the file
// chooser, the attach status and the desktop's opener. Tests answer in their place through the
// hooks.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ftn/FidoAddress.h"

// What the attach status dialog gave: the flow list's code (6-9), whether to poll, and the
// action after sending (0 nothing, 1 kill, 2 truncate).
struct TAttachChoice {
    int32_t Flavour = 0;
    bool Poll = false;
    int OnSent = 0;
};

std::optional<TFidoAddress> AskSingleAddress(const std::string& caption,
                                             const TFidoAddress* initial = nullptr);
// Existing files chosen in the open dialog; empty when cancelled.
std::vector<std::string> ChooseAttachFiles(const std::string& title);
// Nothing when cancelled; OnSent stays 0 without askOnSent.
std::optional<TAttachChoice> AskAttachStatus(bool askOnSent);
// False when the desktop could not open it.
bool OpenWithDesktop(const std::string& path);

struct TOutboundDialogHooks {
    std::function<std::optional<TFidoAddress>(const std::string&, const TFidoAddress*)> AskAddress;
    std::function<std::vector<std::string>(const std::string&)> ChooseFiles;
    std::function<std::optional<TAttachChoice>(bool)> AttachStatus;
    std::function<bool(const std::string&)> OpenUrl;
};
// Empty hooks give the dialogs and the desktop back.
void SetOutboundDialogHooks(TOutboundDialogHooks hooks);
