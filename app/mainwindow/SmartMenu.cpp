/*
 * Builds a popup menu over an outbound view and carries out what is chosen in it. When the popup
 * opens, Prepare runs SelectFiles for each selector and uses the returned files and summary to
 * caption and enable the submenus. Choosing an action runs the same selection afresh, cuts it into
 * lists of one node and one type, and moves them list by list while the node is locked. The
 * selected files are pointers into the view's copy of the outbound, so names and addresses are
 * copied out before a dialog can appear. The functions at the end hand a single file, or just its
 * folder, to the desktop.
 */
#include "app/mainwindow/SmartMenu.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeDatabase>
#include <QUrl>

#include "app/mainwindow/OutboundDialogs.h"
#include "app/mainwindow/OutboundView.h"
#include "core/base/Environment.h"
#include "core/base/ErrorMsg.h"
#include "core/base/LngTools.h"
#include "core/base/Notices.h"
#include "core/coll/StringColl.h"
#include "core/ftn/Flavours.h"
#include "core/ftn/PktHeader.h"
#include "core/text/GlobalFail.h"
#include "core/text/Masks.h"
#include "core/text/StrUtil.h"
#include "dialogs/nodelist/NdlBrowser.h"
#include "engine/Mailer.h"
#include "engine/WindowFeed.h"
#include "engine/outbound/OutStatus.h"
#include "engine/outbound/Outbound.h"
#include "resources/LngIds.h"

namespace {

// Name is the tail of the menu item's object name and Action a TSmartAction. Positions 2 to 5 of
// the table below must stay crash, direct, normal, hold, because Prepare finds them as 2 + flavour
// and pairs them with bits 6 + flavour.
struct TActionItem {
    const char* Name;
    int Action;
};
// The action submenu in its order; a separator stands before positions 2 and 6.
constexpr TActionItem ActionItems[] = {{"opmReaddress", ActReaddress}, {"opmFinalize", ActFinalise},
                                       {"opmCrash", ActCrash},         {"opmDirect", ActDirect},
                                       {"opmNormal", ActNormal},       {"opmHold", ActHold},
                                       {"opmUnlink", ActUnlink},       {"opmPurge", ActPurge}};
// Indexed by selector tag. Tags start at 1, so entry 0 is only a filler.
constexpr const char* SelectorNames[] = {"", "ompCur", "ompName", "ompExt", "ompStat", "ompAll", "ompEntire"};

// The item is made without a text: Prepare or the form's texts fill it in. The object name is the
// key by which Prepare finds it again, so it must match the names used there.
QAction* Item(QMenu* menu, const QString& name) {
    QAction* action = menu->addAction(QString());
    action->setObjectName(name);
    return action;
}

// The menu and the action that opens it get separate names. "ompCreateFlag" is the menu and
// "ompCreateFlagItem" its action, which is the one Prepare captions and enables.
QMenu* SubMenu(QMenu* parent, const char* name) {
    QMenu* menu = parent->addMenu(QString());
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(QString(name) + "Item");
    return menu;
}

// Packets and flow lists of one flavour share a bit, so a selection holding both still counts as
// one flavour. Other codes, such as a request, give 0 and leave the summary's flavours as they
// were.
uint16_t FlavourBit(int32_t code) {
    switch (code) {
    case OutCrashPkt:
    case OutCrashFlo:
        return 1u << 6;
    case OutDirectPkt:
    case OutDirectFlo:
        return 1u << 7;
    case OutNormalPkt:
    case OutNormalFlo:
        return 1u << 8;
    case OutHoldPkt:
    case OutHoldFlo:
        return 1u << 9;
    default:
        return 0;
    }
}

// A range test, so it relies on the four Flo codes being consecutive, from crash to hold.
bool IsFlowEntry(int32_t code) {
    return code >= OutCrashFlo && code <= OutHoldFlo;
}

// Keeps the trailing slash, so that DirOf(path) + NameOf(path) gives the path back. A path without
// a slash has an empty directory.
std::string DirOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cuts at the last dot only: "a.b.c" gives "a.b". Expects a name without its directory, since a
// dot in a folder name would count too.
std::string BaseOf(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The extension keeps its dot, so "a.b.c" gives ".c". A name without a dot gives an empty string,
// which callers take as no extension.
std::string ExtOf(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

int MsgBoxWarn(const std::string& text, uint32_t buttons) {
    return MsgBox(text, buttons | MbIconExclamation, 0);
}

// One list's change, through the outbound's MoveFiles.
bool RunAction(int action, const TOutFileList& list) {
    // A false return leads the caller to show GetErrorMsg().
    TOutbound* outbound = Outbound();
    if (!outbound) return false;
    TStringColl names;
    for (const std::string& name : list.Names) names.Add(name);
    // The request holds pointers to the local names and destination, so both must outlive the
    // MoveFiles call at the end.
    TOutbound::TMoveRequest request;
    request.Names = &names;
    request.SrcAddr = list.Address;
    request.SrcStat = list.Type;
    // Without a destination set by RunOnFileLists this is the list's own address. Only the
    // readdress case uses it.
    const TFidoAddress destination = list.Destination.value_or(list.Address);
    switch (action) {
    case ActReaddress:
        request.DstAddr = &destination;
        request.DstStat = list.Type;
        break;
    case ActFinalise:
        request.HardCore = true;
        break;
    case ActCrash:
    case ActDirect:
    case ActNormal:
    case ActHold:
        // The address stays the same and just the flavour changes. The sum needs the actions and
        // the flavours in the same order: ActHold is 6 and ActCrash 3, so hold becomes
        // FlavourCrash + 3.
        request.DstAddr = &list.Address;
        request.DstStat = FlavourCrash + (action - ActCrash);
        break;
    case ActUnlink:
        request.DropEmpty = true;
        break;
    case ActPurge:
        request.HardCore = true;
        request.Purge = true;
        break;
    default:
        GlobalFail("RunSmartMenuAction %d", action);
    }
    return outbound->MoveFiles(request);
}

// Runs the action on every list, taking each node's busy flag for its lists; the destination of
// a readdress is the caller's to hold.
void RunOnFileLists(std::vector<TOutFileList>& lists, const std::optional<TFidoAddress>& destination,
                    int action) {
    // Needs an outbound, which RunSmartMenuAction has checked. Both flags below carry over from
    // one list to the next of the same node and are reset at the node's first list, so the lists
    // must come grouped by node.
    TOutbound* outbound = Outbound();
    bool locked = false;
    bool skipNode = false;
    for (TOutFileList& list : lists) {
        // The caller already holds the destination's lock. Trying to take it again here would find
        // the node busy, and releasing it here would drop it too early.
        const bool isDestination = destination && CompareFidoAddr(*destination, list.Address) == 0;
        if (list.FirstOfNode) {
            skipNode = false;
            locked = false;
            if (!isDestination) {
                // Retry asks for the lock again, Ignore passes over all lists of this node, and
                // Abort ends the run. Abort can return at once because the previous node was
                // unlocked at its last list or at its failure.
                while (!outbound->TryLockNode(list.Address)) {
                    const int answer =
                        MsgBoxWarn(FormatLng(LngNodeIsBusy, FidoAddrStr(list.Address)), MbAbortRetryIgnore);
                    if (answer == IdAbort) return;
                    if (answer == IdIgnore) {
                        skipNode = true;
                        break;
                    }
                }
                locked = !skipNode;
            }
        }
        // Comes before the unlock below, which is sound because a skipped node is not locked:
        // either the lock was never taken or it was released when the list failed.
        if (skipNode) continue;
        if (destination) list.Destination = destination;
        const bool done = RunAction(action, list);
        // A failed list ends the work on its node, so the lock is released right away and not at
        // LastOfNode, which would never be reached once skipNode is set. It also means that no
        // lock is held while the error box waits.
        if ((list.LastOfNode || !done) && locked) {
            outbound->UnlockNode(list.Address);
            locked = false;
        }
        // OK goes on with the next node and Cancel stops the run. Lists already moved stay moved.
        if (!done) {
            skipNode = true;
            if (MsgBoxWarn(GetErrorMsg(), MbOkCancel) == IdCancel) return;
        }
    }
}

// Null both for no item and for an item that is not a file, such as a node row, so callers need
// just one test.
const TOutFile* AsFile(const TOutItem* item) {
    return dynamic_cast<const TOutFile*>(item);
}

} // namespace

// The result points into nodes and is valid only as long as that copy lives. The summary is reset
// first, so it describes this call alone even when nothing is found.
std::vector<const TOutFile*> CollectOutFiles(const TOutNodeColl* nodes, const std::string* mask,
                                             const TFidoAddress* addr, TSelectionSummary& summary,
                                             int32_t type) {
    summary = {};
    std::vector<const TOutFile*> files;
    if (!nodes) return files;
    for (int64_t i = 0; i < nodes->Count(); ++i) {
        const TOutNode* node = nodes->At(i);
        if (addr && CompareFidoAddr(*addr, node->Address) != 0) continue;
        // Status16 has one bit per type, which lets a node without such files be passed over
        // before its files are read. A type of -1 skips this test and the one on each file.
        if (type >= 0 && !((node->Status16 >> type) & 1)) continue;
        if (!node->Files) continue;
        for (int64_t j = 0; j < node->Files->Count(); ++j) {
            const TOutFile* file = node->Files->File(j);
            if (type >= 0 && file->Code != type) continue;
            // The mask is matched against the whole stored name, directory included. That is why
            // SelectFiles puts DirOf in front of its patterns.
            if (mask && !MatchWildcard(file->Name, *mask)) continue;
            files.push_back(file);
            if (file->ErrorCode != 0) summary.AnyBroken = true;
            if (IsFlowEntry(file->Code)) summary.AnyFlowList = true;
            // Bits gather over the whole selection: one file from source 1 and one from source 2
            // give binary 110.
            summary.Sources = static_cast<uint8_t>(summary.Sources | (1u << OutFileSource(file->Action)));
            summary.Flavours = static_cast<uint16_t>(summary.Flavours | FlavourBit(file->Code));
        }
    }
    return files;
}

// Works in one pass and does not sort, so the files must already be grouped by node. Two crash
// files and one hold file of node A followed by one crash file of node B give three lists: A crash
// with two names and FirstOfNode, A hold with LastOfNode, and B crash with both flags.
std::vector<TOutFileList> OutFileColl2OutFileLists(const std::vector<const TOutFile*>& files) {
    std::vector<TOutFileList> lists;
    for (const TOutFile* file : files) {
        if (lists.empty() || CompareFidoAddr(lists.back().Address, file->Address) != 0 ||
            lists.back().Type != file->Code) {
            const bool newNode = lists.empty() || CompareFidoAddr(lists.back().Address, file->Address) != 0;
            // The end of a node shows only when the next one begins, so the flag is set on the
            // list before. The very last list gets it after the loop.
            if (newNode && !lists.empty()) lists.back().LastOfNode = true;
            TOutFileList list;
            list.Address = file->Address;
            list.Type = file->Code;
            list.FirstOfNode = newNode;
            lists.push_back(std::move(list));
        }
        lists.back().Names.push_back(file->Name);
    }
    if (!lists.empty()) lists.back().LastOfNode = true;
    return lists;
}

// A selector that does not fit the cursor's row returns no files and a general caption, which
// Prepare shows on a disabled submenu. An unknown selector is a fatal error.
TSmartSelection SelectFiles(const TOutboundView& view, int selector) {
    TSmartSelection selection;
    const TOutItem* item = view.SelectedItem();
    const TOutFile* file = AsFile(item);
    const TOutNode* node = item ? view.SelectedNode() : nullptr;
    const TOutNodeColl* nodes = view.Nodes();
    const auto none = [&](int32_t caption) {
        selection.Caption = LngStr(caption);
        return selection;
    };
    switch (selector) {
    case SelCurrent: {
        if (!file) return none(LngSelCurrentItem);
        // The file is looked up again by name, node and type instead of being pushed directly, so
        // that the summary is filled in the same way as for the other selectors.
        selection.Files = CollectOutFiles(nodes, &file->Name, &file->Address, selection.Summary, file->Code);
        // A flow entry can have an empty name. It is then captioned by its status, as there is no
        // file name to show.
        selection.Caption = file->Name.empty() && IsFlowEntry(file->Code)
                                ? FormatLng(LngOutFlagOf, file->StatusText())
                                : NameOf(file->Name);
        break;
    }
    case SelSameName: {
        if (!file || file->Name.empty()) return none(LngSelSameName);
        // For "/out/mail.mo1" the caption shows "mail.*" and the mask is "/out/mail.*". Files of
        // the same base name in other folders do not match, while type is left open with -1.
        const std::string name = BaseOf(NameOf(file->Name)) + ".*";
        const std::string mask = DirOf(file->Name) + name;
        selection.Files = CollectOutFiles(nodes, &mask, &file->Address, selection.Summary, -1);
        selection.Caption = FormatLng(LngSelMaskOfNode, name, FidoAddrStr(file->Address));
        break;
    }
    case SelSameExt: {
        if (!file || file->Name.empty() || !IsFlowEntry(file->Code)) return none(LngSelSameExt);
        std::string ext = ExtOf(NameOf(file->Name));
        // Keeps the dot and two letters and frees the last character: ".mo1" becomes ".mo?", so
        // that bundles differing only in that character are selected together.
        if (IsArcmailExt(ext)) ext = ext.substr(0, 3) + "?";
        const std::string name = "*" + ext;
        const std::string mask = DirOf(file->Name) + name;
        selection.Files = CollectOutFiles(nodes, &mask, &file->Address, selection.Summary, -1);
        selection.Caption = FormatLng(LngSelMaskOfNode, name, FidoAddrStr(file->Address));
        break;
    }
    case SelSameStatus: {
        if (!file || !IsFlowEntry(file->Code)) return none(LngSelSameStatus);
        selection.Files = CollectOutFiles(nodes, nullptr, &file->Address, selection.Summary, file->Code);
        selection.Caption = FormatLng(LngSelFlavourOfNode, file->StatusText(), FidoAddrStr(file->Address));
        break;
    }
    case SelAllOfNode: {
        if (!node) return none(LngSelAllOfNode);
        selection.Files = CollectOutFiles(nodes, nullptr, &node->Address, selection.Summary, -1);
        selection.Caption = FormatLng(LngSelAllFilesOfNode, FidoAddrStr(node->Address));
        break;
    }
    case SelEntire:
        // The one selector that needs neither a file nor a node here: no mask, address or type
        // narrows it.
        selection.Files = CollectOutFiles(nodes, nullptr, nullptr, selection.Summary, -1);
        selection.Caption = LngStr(LngSelEntireOutbound);
        break;
    default:
        GlobalFail("%s", "GetCollCurrentFile");
    }
    return selection;
}

TSmartMenu::TSmartMenu(QWidget* form, TOutboundView& view, TSmartMenuCommands commands)
    : QObject(form), view_(view), commands_(std::move(commands)) {
    // Build must come first, since it creates the popup_ that the next line connects.
    Build(form);
    connect(popup_, &QMenu::aboutToShow, this, [this] { Prepare(); });
}

void TSmartMenu::Build(QWidget* form) {
    popup_ = new QMenu(form);
    popup_->setObjectName("OutMgrPopup");
    Item(popup_, "ompHelp")->setEnabled(false);
    connect(Item(popup_, "ompRescan"), &QAction::triggered, this, [this] { commands_.Rescan(); });
    popup_->addSeparator();
    // The address is read when the item is triggered, not when the menu is built, and is passed on
    // as a copy. The command is captured by value because the lambda outlives this call.
    const auto onNode = [this](const char* name, const std::function<void(const TFidoAddress&)>& command) {
        connect(Item(popup_, name), &QAction::triggered, this, [this, command] {
            if (const std::optional<TFidoAddress> addr = SelectedAddress()) command(*addr);
        });
    };
    // Poll, like Rescan, is called without a test, so the owner must supply both. Attach and
    // EditRequest may be empty: Prepare then disables their items.
    onNode("ompPoll", [this](const TFidoAddress& addr) { commands_.Poll(addr); });
    onNode("ompAttach", [this](const TFidoAddress& addr) { commands_.Attach(addr); });
    onNode("ompEditFreq", [this](const TFidoAddress& addr) { commands_.EditRequest(addr); });
    onNode("ompBrowseNL", [form](const TFidoAddress& addr) {
        if (!BrowseNodelistAt(addr, form)) ShowErrorFmtLng(LngNodeNotInNodelist, 0, FidoAddrStr(addr));
    });
    QMenu* flags = SubMenu(popup_, "ompCreateFlag");
    const char* flagNames[] = {"ompCfCrash", "ompCfDirect", "ompCfNormal", "ompCfHold"};
    // The names stand in flavour order, so i added to FlavourCrash gives the flavour of the item.
    for (int i = 0; i < 4; ++i)
        connect(Item(flags, flagNames[i]), &QAction::triggered, this,
                [this, i] { CreateFlag(FlavourCrash + i); });
    connect(Item(flags, "ompCfPause"), &QAction::triggered, this, [this] { TogglePause(); });
    connect(Item(popup_, "ompOpen"), &QAction::triggered, this, [this] { OpenCurrent(); });
    popup_->addSeparator();
    for (int tag = SelCurrent; tag <= SelEntire; ++tag) {
        QMenu* menu = SubMenu(popup_, SelectorNames[tag]);
        selectors_[static_cast<size_t>(tag)] = menu;
        // The designed submenu is the current item's; the others carry copies named after it.
        const QString prefix = tag == SelCurrent ? QString() : QString(SelectorNames[tag]) + "_";
        // Each submenu gets the same items and separators in the same order. Prepare relies on
        // this when it copies texts by position.
        for (size_t i = 0; i < std::size(ActionItems); ++i) {
            if (i == 2 || i == 6) menu->addSeparator();
            const int action = ActionItems[i].Action;
            connect(Item(menu, prefix + ActionItems[i].Name), &QAction::triggered, this,
                    [this, action, tag] { RunSmartMenuAction(action, tag); });
        }
    }
}

// Returns a copy, so the address stays usable after a refresh has replaced the item.
std::optional<TFidoAddress> TSmartMenu::SelectedAddress() const {
    const TOutItem* item = view_.SelectedItem();
    if (!item) return std::nullopt;
    return item->Address;
}

void TSmartMenu::Prepare() {
    const std::optional<TFidoAddress> addr = SelectedAddress();
    const std::string address = addr ? FidoAddrStr(*addr) : std::string();
    // Without a row under the cursor the item shows the general text and is disabled, whatever
    // enable says.
    const auto node = [&](const char* name, int32_t format, bool enable) {
        QAction* action = popup_->findChild<QAction*>(name);
        action->setText(QString::fromStdString(addr ? FormatLng(format, address) : LngStr(LngCurrentNode)));
        action->setEnabled(addr.has_value() && enable);
    };
    node("ompAttach", LngAttachToNode, bool(commands_.Attach));
    node("ompPoll", LngPollNode, true);
    node("ompBrowseNL", LngBrowseNodelistAtNode, true);
    node("ompEditFreq", LngEditRequestForNode, bool(commands_.EditRequest));
    node("ompCreateFlagItem", LngCreateFlagForNode, true);

    // SelCurrent's submenu is the one whose items carry the texts; the others take theirs from it
    // below.
    QMenu* designed = selectors_[SelCurrent];
    for (int tag = SelCurrent; tag <= SelEntire; ++tag) {
        const TSmartSelection selection = SelectFiles(view_, tag);
        const bool any = !selection.Files.empty();
        QMenu* menu = selectors_[static_cast<size_t>(tag)];
        std::string caption = selection.Caption;
        if (tag != SelCurrent && any) caption = FormatLng(LngSelectionItems, caption, selection.Files.size());
        menu->setTitle(QString::fromStdString(caption));
        if (tag == SelCurrent) {
            const std::string ext = any ? ExtOf(NameOf(selection.Files.front()->Name)) : std::string();
            // A request counts as openable through the editor even if its extension is not a known
            // one. The extension must be present in either case.
            const bool known = any && !ext.empty() &&
                               ((selection.Files.front()->Code == OutRequest && commands_.EditRequest) ||
                                IsKnownFileExt(ext));
            QAction* open = popup_->findChild<QAction*>("ompOpen");
            open->setText(QString::fromStdString(known ? FormatLng(LngOpenFile, selection.Caption)
                                                       : LngStr(LngCurrentFile)));
            open->setEnabled(known);
        }
        // Bit 1 of Sources stands for the outbound, so at least one file must come from there.
        // Sources of binary 100, file boxes only, disables the submenu, while 110 enables it.
        const bool enabled = any && ((selection.Summary.Sources >> 1) & 1);
        menu->menuAction()->setEnabled(enabled);
        const QList<QAction*> items = menu->actions();
        const QList<QAction*> models = designed->actions();
        for (qsizetype i = 0; i < items.size(); ++i) {
            QAction* item = items[i];
            if (item->isSeparator()) continue;
            if (tag != SelCurrent) item->setText(models[i]->text());
            // Strips the selector's prefix: "ompName_opmCrash" becomes "opmCrash". The search
            // works because the prefixes begin with "omp", not "opm".
            const QString name = item->objectName().mid(item->objectName().indexOf("opm"));
            bool on = enabled;
            for (int flavour = 0; flavour < 4; ++flavour)
                if (name == ActionItems[2 + flavour].Name) {
                    // A flavour is offered unless the selection has that flavour alone. With only
                    // crash files Flavours is 64, so Crash is off and the other three are on; with
                    // crash and hold it is 64 + 512 = 576 and all four are on. With no flavoured
                    // file all four are off.
                    const uint16_t bit = static_cast<uint16_t>(1u << (6 + flavour));
                    on = enabled && selection.Summary.Flavours != 0 && selection.Summary.Flavours != bit;
                }
            if (name == "opmUnlink") on = enabled && selection.Summary.AnyFlowList;
            if (name == "opmPurge") on = enabled && selection.Summary.AnyBroken;
            item->setEnabled(on);
        }
    }
}

void TSmartMenu::RunSmartMenuAction(int action, int selector) {
    // A row must be under the cursor even for the entire outbound.
    if (!view_.SelectedItem() || !Outbound()) return;
    view_.KeepCursor();
    TSmartSelection selection = SelectFiles(view_, selector);
    const size_t count = selection.Files.size();
    std::vector<TOutFileList> lists = OutFileColl2OutFileLists(selection.Files);
    // The lists own copies of the names and addresses. The pointers are dropped here because the
    // dialogs below let a refresh replace what they point to; count was taken before for the
    // questions.
    selection.Files.clear();
    if (lists.empty()) return;
    std::optional<TFidoAddress> destination;
    if (action == ActReaddress) {
        destination = AskSingleAddress(FormatLng(LngReaddressTo, count));
        if (!destination) return;
        // The destination is locked once for the whole run and before any source node, so a busy
        // destination is found before anything has moved. Cancel leaves with nothing locked.
        while (!Outbound()->TryLockNode(*destination))
            if (MsgBoxWarn(FormatLng(LngNodeIsBusy, FidoAddrStr(*destination)), MbRetryCancel) == IdCancel)
                return;
    }
    // Only the entire outbound is confirmed first. A No skips the run but still reaches the unlock
    // and the rescan below.
    if (selector != SelEntire || AskYesNo(FormatLng(LngAskEntireOutbound, count)))
        RunOnFileLists(lists, destination, action);
    // RunOnFileLists returns here on Abort and Cancel too, so the destination's lock is released
    // on those paths as well.
    if (destination) Outbound()->UnlockNode(*destination);
    commands_.Rescan();
}

void TSmartMenu::OpenCurrent() {
    const TOutFile* file = AsFile(view_.SelectedItem());
    if (!file) return;
    if (file->Code == OutRequest) {
        // The editor is modal: a refresh meanwhile replaces the copy the row points into.
        const TFidoAddress addr = file->Address;
        // Without an EditRequest command a request is left unopened; it does not fall through to
        // the desktop.
        if (commands_.EditRequest) commands_.EditRequest(addr);
        return;
    }
    const std::string ext = ExtOf(NameOf(file->Name));
    if (file->Name.empty() || ext.empty() || !IsKnownFileExt(ext)) return;
    // A copy, because a notice shown while opening could let a refresh replace the row that owns
    // the name.
    const std::string path = file->Name;
    OpenOutboundFile(path);
}

void TSmartMenu::CreateFlag(int32_t code) {
    const std::optional<TFidoAddress> addr = SelectedAddress();
    if (!addr) return;
    // An empty string means success. The polls and the view are refreshed after a failure too.
    const std::string error = CreateFlagFile(*addr, code);
    if (!error.empty()) ShowError(error);
    RecalcAllPolls();
    commands_.Rescan();
}

void TSmartMenu::TogglePause() {
    const std::optional<TFidoAddress> addr = SelectedAddress();
    TOutbound* outbound = Outbound();
    if (!addr || !outbound) return;
    // The direction is decided from the node's state at the click, so the same item pauses and
    // resumes.
    const bool done =
        outbound->IsNodePaused(*addr) ? outbound->UnpauseNode(*addr) : outbound->PauseNode(*addr);
    if (!done) ShowError(GetErrorMsg());
    RecalcAllPolls();
}

// Tests go from the file's permission to its first bytes and then its media type, and one hit is
// enough. A file that cannot be opened for reading skips the "#!" test and is still judged by
// type.
bool FileCouldRun(const std::string& path) {
    const QString name = QString::fromStdString(path);
    const QFileInfo info(name);
    if (info.isExecutable()) return true;
    QFile file(name);
    if (file.open(QIODevice::ReadOnly) && file.peek(2) == "#!") return true;
    static const char* const programs[] = {"application/x-executable",
                                           "application/x-sharedlib",
                                           "application/x-shellscript",
                                           "application/x-desktop",
                                           "application/x-ms-dos-executable",
                                           "application/x-msdownload",
                                           "application/vnd.microsoft.portable-executable",
                                           "application/x-java-archive",
                                           "application/x-msi",
                                           "application/x-ms-shortcut",
                                           "application/x-bat"};
    const QMimeDatabase types;
    // The type is looked up twice, the second time by extension alone, so that a telling name
    // counts even where the first lookup settles on another type. With inherits, types derived
    // from a listed one count as well.
    for (const QMimeType& type :
         {types.mimeTypeForFile(info), types.mimeTypeForFile(info, QMimeDatabase::MatchExtension)})
        for (const char* program : programs)
            if (type.inherits(program)) return true;
    return false;
}

void OpenOutboundFile(const std::string& path) {
    if (!FileCouldRun(path)) {
        if (!OpenWithDesktop(path)) ShowError(FormatLng(LngDesktopCannotOpen, path));
        return;
    }
    const std::string dir = DirOf(path);
    // With no folder to show, the notice is all that happens.
    if (dir.empty() || !QDir(QString::fromStdString(dir)).exists()) {
        ShowInfo(FormatLng(LngOpenCouldRun, path));
        return;
    }
    ShowInfo(FormatLng(LngOpenCouldRunFolder, path));
    // Passes the folder, not the file: for "/out/box/run.sh" the desktop gets "/out/box/".
    if (!OpenWithDesktop(dir)) ShowError(FormatLng(LngDesktopCannotOpen, dir));
}
