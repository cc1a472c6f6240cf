/*
 * Lets the poll commands ask for addresses and show text through hooks kept in one static object,
 * or through the real dialogs where a hook is empty.
 */
#include "app/mainwindow/PollDialogs.h"

#include "core/coll/StringColl.h"
#include "core/ftn/FidoAddrColl.h"
#include "dialogs/daemon/DisplayInfo.h"
#include "dialogs/nodelist/AdrIBox.h"

namespace {

TPollDialogHooks& PollHooks() {
    static TPollDialogHooks hooks;
    return hooks;
}

} // namespace

void SetPollDialogHooks(TPollDialogHooks hooks) {
    PollHooks() = std::move(hooks);
}

std::optional<std::vector<TFidoAddress>> AskAddressList(const std::string& caption) {
    if (PollHooks().AskAddresses) return PollHooks().AskAddresses(caption);
    std::unique_ptr<TFidoAddrColl> list = InputAddressList(caption, true);
    // Null means cancelled and becomes nullopt; a list without entries is still an answer and
    // gives an empty vector.
    if (!list) return std::nullopt;
    std::vector<TFidoAddress> addresses;
    for (int64_t i = 0; i < list->Count(); ++i) addresses.push_back(list->Addr(i));
    return addresses;
}

void ShowPollInfo(const std::string& caption, const std::vector<std::string>& lines) {
    if (PollHooks().ShowInfo) {
        PollHooks().ShowInfo(caption, lines);
        return;
    }
    // The info window takes its own collection type, so the lines are added one by one in their
    // order.
    TStringColl text;
    for (const std::string& line : lines) text.Add(line);
    ShowInfoText(caption, text);
}
