/*
 * Shows the addresses of the encrypted links in a list and adds, rekeys, removes or sorts them in
 * the configuration. The rows hold text only: Refresh builds them from the configuration, and
 * Selected parses a row back into the address by which a command finds its entry again. The
 * commands put their questions to the user without the configuration lock, take it just for the
 * lookup or change, and save after releasing it. Those that alter the rows then call Refresh.
 */
#include "dialogs/security/EncLinks.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "config/flags/RequestExit.h"
#include "config/records/CfgContainer.h"
#include "config/store/CfgStore.h"
#include "core/base/LngTools.h"
#include "core/base/Messages.h"
#include "core/base/Notices.h"
#include "core/base/WipeMemory.h"
#include "core/ftn/FidoAddrColl.h"
#include "dialogs/dialup/DialupParts.h"
#include "dialogs/nodelist/AdrIBox.h"
#include "dialogs/security/NewPwdInput.h"
#include "resources/LngIds.h"

namespace {

// The new key of a link; false when the input was cancelled.
bool AskLinkKey(int32_t caption, const TFidoAddress& addr, TCfgKey& key, QWidget* owner) {
    return InputNewPassword(key, FormatLng(caption, FidoAddrStr(addr)), true, EncryptedLinksHelpContext,
                            owner);
}

} // namespace

TEncryptedLinksForm::TEncryptedLinksForm(QWidget* parent)
    : TCfgDialog("EncryptedLinksForm", LngFormEncryptedLinks, parent) {
    auto* layout = new QHBoxLayout(this);
    list_ = NewNamed<QListWidget>(this, "lbLinks");
    layout->addWidget(list_, 1);
    auto* buttons = new QVBoxLayout;
    auto* add = NewNamed<QPushButton>(this, "bAdd");
    change_ = NewNamed<QPushButton>(this, "bChange");
    remove_ = NewNamed<QPushButton>(this, "bRemove");
    sort_ = NewNamed<QPushButton>(this, "bSort");
    auto* close = NewNamed<QPushButton>(this, "bClose");
    auto* help = NewNamed<QPushButton>(this, "bHelp");
    for (QPushButton* button : {add, change_, remove_, sort_, close, help}) {
        // In a dialog an auto-default button becomes the default when it gets the focus. With that
        // off, Enter stays with Close, made the default below.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    close->setDefault(true);
    buttons->addStretch();
    layout->addLayout(buttons);
    Translate();
    resize(360, 280);

    connect(add, &QPushButton::clicked, this, [this] { AddLink(); });
    connect(change_, &QPushButton::clicked, this, [this] {
        TFidoAddress addr;
        if (Selected(addr)) ChangeLink(addr);
    });
    connect(remove_, &QPushButton::clicked, this, [this] { RemoveLink(); });
    connect(sort_, &QPushButton::clicked, this, [this] { SortLinks(); });
    // Close accepts, as the commands have already saved their changes and there is nothing left to
    // cancel.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(help, &QPushButton::clicked, this, [] {
        if (MainWinHandle) PostMsg(MainWinHandle, MsgBoxHelpMessage, 1, EncryptedLinksHelpContext);
    });
    Refresh();
}

void TEncryptedLinksForm::Refresh() {
    // The addresses are gathered under the lock and the widget is filled from this copy after its
    // release.
    TFidoAddrColl addrs;
    {
        TCfgLock lock;
        if (const TEncryptedNodeColl* links = Cfg().EncryptedNodes.get())
            for (int64_t i = 0; i < links->Count(); ++i) addrs.InsertAddr(links->At(i)->Addr);
    }
    // Must be read before clear(), which drops the current row.
    const int selected = list_->currentRow();
    list_->clear();
    for (int64_t i = 0; i < addrs.Count(); ++i)
        list_->addItem(QString::fromStdString(FidoAddrStr(addrs.Addr(i))));
    const int count = list_->count();
    // Keeps the selection near its old place: after the last of three rows is removed, 2 is
    // clamped to 1. On the first filling -1 becomes 0. The test for count keeps clamp from getting
    // an upper bound of -1.
    if (count > 0) list_->setCurrentRow(std::clamp(selected, 0, count - 1));
    change_->setEnabled(count > 0);
    remove_->setEnabled(count > 0);
    // Sorting needs at least two rows, the other commands just one to act on.
    sort_->setEnabled(count > 1);
}

// Writes addr only on success; with no current row or a text that does not parse it stays as the
// caller had it.
bool TEncryptedLinksForm::Selected(TFidoAddress& addr) const {
    QListWidgetItem* item = list_->currentItem();
    if (!item) return false;
    std::optional<TFidoAddress> parsed = ParseFidoAddr(item->text().toStdString());
    if (!parsed) return false;
    addr = *parsed;
    return true;
}

void TEncryptedLinksForm::Save() {
    if (!SaveConfig(0)) RequestExit();
}

void TEncryptedLinksForm::AddLink() {
    TFidoAddress addr;
    if (!InputSingleAddress(LngStr(LngNewEncryptedLink), addr)) return;
    // Carries the answer out of the locked block, so that the message box below runs without the
    // lock.
    bool listed = false;
    {
        TCfgLock lock;
        listed = Cfg().EncryptedNodes && Cfg().EncryptedNodes->Find(addr);
    }
    // An address already listed gets no second entry: Yes leads to a new key for the existing one,
    // any other answer changes nothing.
    if (listed) {
        const std::string text = FidoAddrStr(addr);
        if (MsgBox(FormatLng(LngLinkAlreadyListed, text, text), MbYesNo | MbIconExclamation, 0) == IdYes)
            ChangeLink(addr);
        return;
    }
    // The entry is completed before it goes into the collection. If the key input is cancelled,
    // the unique_ptr frees it and the configuration is untouched.
    auto link = std::make_unique<TEncryptedNodeData>();
    link->Addr = addr;
    if (!AskLinkKey(LngSetUpLinkPassword, addr, link->Key, this)) return;
    {
        TCfgLock lock;
        TCfgContainer& cfg = Cfg();
        // The collection may not exist before the first link is added, which is why the other
        // methods test it for null.
        if (!cfg.EncryptedNodes) cfg.EncryptedNodes = std::make_unique<TEncryptedNodeColl>();
        (void)cfg.EncryptedNodes->Insert(std::move(link));
    }
    Save();
    Refresh();
}

void TEncryptedLinksForm::ChangeLink(const TFidoAddress& addr) {
    TCfgKey key{};
    if (!AskLinkKey(LngChangeLinkPassword, addr, key, this)) return;
    {
        TCfgLock lock;
        // Looked up by address only now, after the input, because no lock was held while the user
        // typed. If the link is no longer there, the key is dropped.
        if (Cfg().EncryptedNodes)
            if (TEncryptedNodeData* link = Cfg().EncryptedNodes->Find(addr)) link->Key = key;
    }
    // The link has its own copy by now, so the local one is wiped before the save. No Refresh
    // follows, since the rows show addresses and not keys.
    WipeMemory(key.data(), key.size());
    Save();
}

void TEncryptedLinksForm::RemoveLink() {
    TFidoAddress addr;
    if (!Selected(addr)) return;
    if (MsgBox(FormatLng(LngRemoveLinkEncryption, FidoAddrStr(addr)), MbYesNo | MbIconQuestion, 0) != IdYes)
        return;
    {
        TCfgLock lock;
        TEncryptedNodeColl* links = Cfg().EncryptedNodes.get();
        int64_t index = 0;
        // The index means something only when SearchKey reports a hit; otherwise nothing is
        // removed.
        if (links && links->SearchKey(addr, index)) links->FreeAt(index);
    }
    Save();
    Refresh();
}

void TEncryptedLinksForm::SortLinks() {
    {
        TCfgLock lock;
        // Sorts the stored collection itself and not just the rows, so the save that follows
        // covers the new order.
        if (TEncryptedNodeColl* links = Cfg().EncryptedNodes.get())
            links->Sort([](const TObject* a, const TObject* b) {
                return CompareFidoAddr(static_cast<const TEncryptedNodeData*>(a)->Addr,
                                       static_cast<const TEncryptedNodeData*>(b)->Addr);
            });
    }
    Save();
    Refresh();
}

bool ConfigureEncryptedLinks(QWidget* parent) {
    TEncryptedLinksForm form(parent);
    (void)RunModal(form);
    return true;
}
