#include "app/mainwindow/PollDialogs.h"

#include "core/coll/StringColl.h"
#include "core/ftn/FidoAddrColl.h"
#include "dialogs/daemon/DisplayInfo.h"
#include "dialogs/nodelist/AdrIBox.h"

namespace {

TPollDialogHooks& Hooks() {
    static TPollDialogHooks hooks;
    return hooks;
}

} // namespace

void SetPollDialogHooks(TPollDialogHooks hooks) {
    Hooks() = std::move(hooks);
}

std::optional<std::vector<TFidoAddress>> AskAddressList(const std::string& caption) {
    if (Hooks().AskAddresses) return Hooks().AskAddresses(caption);
    std::unique_ptr<TFidoAddrColl> list = InputAddressList(caption, true);
    if (!list) return std::nullopt;
    std::vector<TFidoAddress> addresses;
    for (int64_t i = 0; i < list->Count(); ++i) addresses.push_back(list->Addr(i));
    return addresses;
}

void ShowPollInfo(const std::string& caption, const std::vector<std::string>& lines) {
    if (Hooks().ShowInfo) {
        Hooks().ShowInfo(caption, lines);
        return;
    }
    TStringColl text;
    for (const std::string& line : lines) text.Add(line);
    ShowInfoText(caption, text);
}
