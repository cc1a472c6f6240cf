#pragma once
// The address box and the info window as the poll commands use them; tests answer in their
// place through the hooks.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ftn/FidoAddress.h"

// Nothing when cancelled.
std::optional<std::vector<TFidoAddress>> AskAddressList(const std::string& caption);
void ShowPollInfo(const std::string& caption, const std::vector<std::string>& lines);

struct TPollDialogHooks {
    std::function<std::optional<std::vector<TFidoAddress>>(const std::string&)> AskAddresses;
    std::function<void(const std::string&, const std::vector<std::string>&)> ShowInfo;
};
// Empty hooks give the dialogs back.
void SetPollDialogHooks(TPollDialogHooks hooks);
