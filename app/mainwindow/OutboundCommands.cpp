// The outbound view's commands: the refresh from the Outbound Manager, the rescan, the header,
// the SmartMenu with the outline's keys, the attaches (chosen or dropped), the request editor,
// the flags, and the file-box and file-request settings.

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

#include "app/mainwindow/MailerForm.h"
#include "app/mainwindow/OutboundDialogs.h"
#include "app/mainwindow/OutboundView.h"
#include "app/mainwindow/PollDialogs.h"
#include "app/mainwindow/SmartMenu.h"
#include "app/mainwindow/WindowStrings.h"
#include "core/base/ErrorMsg.h"
#include "core/base/LngTools.h"
#include "core/base/Notices.h"
#include "core/coll/StringColl.h"
#include "core/text/Escapes.h"
#include "dialogs/files/FReqDlg.h"
#include "dialogs/files/FileBoxes.h"
#include "dialogs/files/FreqCfg.h"
#include "engine/Mailer.h"
#include "engine/WindowFeed.h"
#include "engine/outbound/Outbound.h"
#include "resources/LngIds.h"
#include "widgets/xOutlin.h"

namespace {

// The next round of the manager scans the tree anew and sends what it found, changed or not.
void RescanOutboundOf(TMailerForm& form) {
    // Outbound() may give null; the rescan is then still requested, only without the mark. The
    // mark is set first so that it is in place when the request goes out.
    if (TOutbound* outbound = Outbound()) outbound->MarkDirty();
    RescanOutbound();
    // Off until RefreshOutMgr switches it on again, so the button cannot be pressed a second time
    // while the result is awaited.
    if (auto* reread = form.findChild<QPushButton*>("bReread")) reread->setEnabled(false);
}

// An empty string from CreatePollFor means there is nothing to report. The polls are not
// recalculated here: the callers do that, so CreateFlagCommand can make many polls and recalculate
// once.
void PollNode(const TFidoAddress& addr) {
    const std::string error =
        CreatePollFor(addr, [](const std::string& question) { return AskYesNo(question); });
    if (!error.empty()) ShowError(error);
}

bool HasControlChar(const std::string& name) {
    // The cast matters where char is signed: byte 0xE0 would be -32, below 0x20, and a name with
    // national letters would be refused. Cast, it is 224 and passes.
    return std::any_of(name.begin(), name.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Enter opens, Delete finalises the current item, Space opens the SmartMenu.
class TOutlineKeys : public QObject {
public:
    // The parent owns the filter, so one created with the outline as parent lives as long as the
    // outline.
    TOutlineKeys(QObject* parent, std::function<void(int)> onKey)
        : QObject(parent), onKey_(std::move(onKey)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Returning true keeps the key from the tree, which would otherwise act on it as well.
            // Space is not caught here; it arrives as the shortcut of mtOutSmartMenu.
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Delete) {
                onKey_(key);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(int)> onKey_;
};

} // namespace

// The other half of RescanOutboundOf: the view takes over the latest snapshot and the button that
// was switched off becomes usable again.
void TMailerForm::RefreshOutMgr() {
    outbound_->Refresh(OutboundSnapshot());
    if (auto* reread = findChild<QPushButton*>("bReread")) reread->setEnabled(true);
}

// Runs after the menus, the button panels, the outbound panel and outbound_ exist, because the
// pointers found here are used without a test for null.
void TMailerForm::ConnectOutboundCommands() {
    TSmartMenuCommands commands;
    commands.Poll = [](const TFidoAddress& addr) {
        PollNode(addr);
        RecalcAllPolls();
    };
    commands.Attach = [this](const TFidoAddress& addr) { AttachFilesTo(addr); };
    commands.EditRequest = [this](const TFidoAddress& addr) { EditRequestFor(addr); };
    commands.Rescan = [this] { RescanOutboundOf(*this); };
    smartMenu_ = std::make_unique<TSmartMenu>(this, *outbound_, commands);

    connect(findChild<QPushButton*>("bReread"), &QPushButton::clicked, this,
            [this] { RescanOutboundOf(*this); });
    connect(OutMgrOutline, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The position comes in the coordinates of the viewport, not of the whole tree with its
        // header, so it is the viewport that maps it to the screen.
        smartMenu_->Popup()->popup(OutMgrOutline->viewport()->mapToGlobal(at));
    });
    connect(OutMgrOutline, &QTreeWidget::itemDoubleClicked, this, [this] { smartMenu_->OpenCurrent(); });
    OutMgrOutline->installEventFilter(new TOutlineKeys(OutMgrOutline, [this](int key) {
        if (key == Qt::Key_Delete)
            smartMenu_->RunSmartMenuAction(ActFinalise, SelCurrent);
        else
            smartMenu_->OpenCurrent();
    }));
    OutMgrOutline->OnApiDropFiles = [this] {
        // The list is moved out of the outline, so it belongs to this call even if another drop
        // arrives while a box is open.
        std::unique_ptr<TStringColl> dropped = std::move(OutMgrOutline->DroppedFiles);
        if (!dropped || dropped->Count() == 0) return;
        // The row under the drop becomes the current one, so that its address can be offered in
        // the box. A drop on empty space leaves the current row as it was.
        if (QTreeWidgetItem* under = OutMgrOutline->itemAt(OutMgrOutline->DropPoint))
            OutMgrOutline->setCurrentItem(under);
        // The address box is modal: a refresh meanwhile replaces the copy the row points into.
        std::optional<TFidoAddress> under;
        if (const TOutItem* item = outbound_->SelectedItem()) under = item->Address;
        const std::optional<TFidoAddress> addr =
            AskSingleAddress(FormatLng(LngAttachDroppedTo, dropped->Count()), under ? &*under : nullptr);
        if (!addr) return;
        std::vector<std::string> files;
        for (int64_t i = 0; i < dropped->Count(); ++i) files.push_back(dropped->StringAt(i));
        AttachFileList(files, *addr);
    };

    QAction* smart = FormAction(this, "mtOutSmartMenu");
    // BuildToolAndConfigMenus creates this item disabled, so Space does nothing through it until
    // the item is enabled.
    smart->setShortcut(Qt::Key_Space);
    connect(smart, &QAction::triggered, this, [this] {
        // The local name hides the method even in its own initialiser, hence this->screen(). The
        // menu opens a quarter of the way in: a screen of 1920 by 1080 gives 480 and 270, the
        // fallback size 256 and 192.
        const QRect screen = this->screen() ? this->screen()->geometry() : QRect(0, 0, 1024, 768);
        smartMenu_->Popup()->popup(QPoint(screen.width() / 4, screen.height() / 4));
    });
    const auto editRequest = [this] {
        if (const std::optional<TFidoAddress> addr = AskSingleAddress(LngStr(LngEditRequestCaption)))
            EditRequestFor(*addr);
    };
    connect(FormAction(this, "mtEditFileRequest"), &QAction::triggered, this, editRequest);
    // The tray command brings the window back for the dialogs and sends it away afterwards, also
    // when the address box was cancelled. The handler holds a copy of editRequest because the
    // local one is gone by the time the signal fires.
    connect(FormAction(this, "tpEditFileRequest"), &QAction::triggered, this, [this, editRequest] {
        RestoreFromTray();
        editRequest();
        MinimizeToTray();
    });
    connect(FormAction(this, "mtAttachFiles"), &QAction::triggered, this, [this] {
        if (const std::optional<TFidoAddress> addr = AskSingleAddress(LngStr(LngAttachToAddress)))
            AttachFilesTo(*addr);
    });
    connect(FormAction(this, "mtCreateFlag"), &QAction::triggered, this, [this] { CreateFlagCommand(); });
    connect(FormAction(this, "mcFileBoxes"), &QAction::triggered, this,
            [this] { (void)ConfigureFileBoxes(this); });
    connect(FormAction(this, "maFileRequests"), &QAction::triggered, this,
            [this] { (void)ConfigureFileRequests(this); });
}

void TMailerForm::AttachFilesTo(const TFidoAddress& addr) {
    const std::vector<std::string> files = ChooseAttachFiles(LngStr(LngAttachFilesTitle));
    if (!files.empty()) AttachFileList(files, addr);
}

// Both questions, status and file names, are settled before the node is locked, so leaving early
// up to that point needs no clean-up.
void TMailerForm::AttachFileList(const std::vector<std::string>& files, const TFidoAddress& addr) {
    const std::optional<TAttachChoice> choice = AskAttachStatus(true);
    TOutbound* outbound = Outbound();
    if (!choice || !outbound) return;
    // A line end in a name would start a line of its own in the flow list, one that could kill
    // or truncate another file after sending: such names never reach it.
    TStringColl names;
    for (const std::string& file : files) {
        if (HasControlChar(file))
            ShowError(FormatLng(LngAttachControlChar, EscapeControlChars(file)));
        else
            names.Add(file);
    }
    if (names.Count() == 0) return;
    // Each failed attempt offers Retry or Cancel. Cancel leaves without the lock, so there is
    // nothing to release.
    while (!outbound->TryLockNode(addr))
        if (MsgBox(FormatLng(LngNodeIsBusy, FidoAddrStr(addr)), MbRetryCancel | MbIconExclamation, 0) ==
            IdCancel)
            return;
    // A failure is shown but does not return: the unlock below must follow every successful
    // TryLockNode, or the node would stay locked.
    if (!outbound->AddToFlowList(addr, names, static_cast<uint8_t>(choice->OnSent), choice->Flavour))
        ShowError(GetErrorMsg());
    outbound->UnlockNode(addr);
    outbound_->KeepCursor();
    // Done after the unlock, since CreatePollFor may open a question and the node should not stay
    // locked while it waits for an answer.
    if (choice->Poll) PollNode(addr);
    RecalcAllPolls();
    RescanOutboundOf(*this);
}

void TMailerForm::EditRequestFor(const TFidoAddress& addr) {
    // Cleared first, so that an error read after the editor closes comes from this edit and not
    // from something earlier. It is shown even when nothing was changed.
    ClearErrorMsg();
    const bool changed = EditFileRequest(addr, this);
    if (const std::string error = GetErrorMsg(); !error.empty()) ShowError(error);
    if (!changed) return;
    const std::optional<TAttachChoice> choice = AskAttachStatus(false);
    if (!choice) return;
    // A flag that cannot be created is reported, but the poll and the rescan still go ahead.
    const std::string error = CreateFlagFile(addr, choice->Flavour);
    if (!error.empty()) ShowError(error);
    if (choice->Poll) PollNode(addr);
    RecalcAllPolls();
    RescanOutboundOf(*this);
}

// The status is asked once and applies to every address. An error for one node is shown and the
// loop goes on with the next; the recalculation and the rescan run once, after the last.
void TMailerForm::CreateFlagCommand() {
    const std::optional<std::vector<TFidoAddress>> addresses =
        AskAddressList(LngStr(LngCreateFileFlagCaption));
    if (!addresses) return;
    const std::optional<TAttachChoice> choice = AskAttachStatus(false);
    if (!choice) return;
    for (const TFidoAddress& addr : *addresses) {
        const std::string error = CreateFlagFile(addr, choice->Flavour);
        if (!error.empty()) ShowError(error);
        if (choice->Poll) PollNode(addr);
    }
    RecalcAllPolls();
    RescanOutboundOf(*this);
}
