/*
 * Browses the compiled nodelist in a lazily built tree and returns the address whose details are
 * on show. An item that can be opened starts with one blank placeholder child; opening it swaps
 * that for real items, and closing it deletes them again. items_ maps addresses to the items that
 * exist at the moment, and the search uses it to jump to one or to open the path down to it. Items
 * hold no pointer to a TFidoNode but a packed address, and their node is looked up again under
 * TNdlLock.
 */
#include "dialogs/nodelist/NdlBrowser.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/nodelist/NodeLookup.h"
#include "core/base/LngTools.h"
#include "core/ftn/xFido.h"
#include "dialogs/HelpContext.h"
#include "dialogs/dialup/DialupParts.h"
#include "dialogs/nodelist/NodelistTree.h"
#include "resources/LngIds.h"

namespace {

constexpr int AddressRole = Qt::UserRole;

// The address an item shows, packed into its data; a placeholder has none.
QVariant PackAddr(const TFidoAddress& a) {
    // Sixteen bits for each part, zone highest: 1:2/3.4 becomes 0x0001000200030004.
    return QVariant::fromValue(qulonglong(uint16_t(a.Zone)) << 48 | qulonglong(uint16_t(a.Net)) << 32 |
                               qulonglong(uint16_t(a.Node)) << 16 | qulonglong(uint16_t(a.Point)));
}

std::optional<TFidoAddress> ItemAddr(const QTreeWidgetItem* item) {
    if (!item) return std::nullopt;
    const QVariant data = item->data(0, AddressRole);
    // Validity, not the value, marks a placeholder, so a packed address of zero still counts as an
    // address.
    if (!data.isValid()) return std::nullopt;
    const qulonglong v = data.toULongLong();
    return SetFidoAddr(int32_t(v >> 48 & 0xFFFF), int32_t(v >> 32 & 0xFFFF), int32_t(v >> 16 & 0xFFFF),
                       int32_t(v & 0xFFFF));
}

void AddPlaceholder(QTreeWidgetItem* item) {
    item->addChild(new QTreeWidgetItem);
}

bool OnlyPlaceholder(const QTreeWidgetItem* item) {
    // True for an item not opened yet; false for one with its real children and for one with none.
    return item->childCount() == 1 && !ItemAddr(item->child(0));
}

QString Plain(const std::string& text) {
    return QString::fromStdString(text);
}

// The search line takes only what can make an address, in the order an address is written.
// Keys that type nothing (moving, deleting forward) and shortcuts keep their meaning.
class TAddressSearchEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const QString typed = event->text();
        // Backspace and the like carry a control character or no text, which is not printable, so
        // they pass to the base class.
        const bool typesChar = typed.size() == 1 && typed[0].isPrint() &&
                               !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        // A character outside Latin-1 is none of those the line takes.
        if (typesChar && !SearchKeyAllowed(text().toStdString(), cursorPosition(), typed[0].toLatin1())) {
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

} // namespace

TNodelistBrowser::TNodelistBrowser(const TFidoAddress* start, QWidget* parent)
    : TCfgDialog("NodelistBrowser", LngFormNodelistBrowser, parent) {
    if (start) start_ = FidoAddrStr(*start);
    auto* layout = new QVBoxLayout(this);
    tree_ = NewNamed<QTreeWidget>(this, "Tree");
    tree_->setHeaderHidden(true);
    tree_->setUniformRowHeights(true);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(tree_, 1);

    auto* details = new QGridLayout;
    const std::pair<const char*, QLabel**> rows[] = {{"llAddress", &address_},     {"llStation", &station_},
                                                     {"llSysOp", &sysop_},         {"llLocation", &location_},
                                                     {"llPhone", &phone_},         {"llSpeed", &speed_},
                                                     {"llFlags", &flags_},         {"llTimeUTC", &timeUtc_},
                                                     {"llTimeLocal", &timeLocal_}, {"llStatus", &status_}};
    int row = 0;
    // Each field's label is named after its caption: "llPhone" loses two letters and gives
    // "lvPhone".
    for (const auto& [caption, value] : rows) {
        details->addWidget(NewNamed<QLabel>(this, caption), row, 0);
        // The fields come from nodelists that others distribute: never read as markup.
        const std::string name = "lv" + std::string(caption + 2);
        *value = OutsideTextLabel(this, name.c_str());
        (*value)->setTextInteractionFlags(Qt::TextSelectableByMouse);
        details->addWidget(*value, row, 1);
        ++row;
    }
    details->setColumnStretch(1, 1);
    layout->addLayout(details);
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(NewNamed<QLabel>(this, "llSearch"));
    search_ = new TAddressSearchEdit(this);
    search_->setObjectName("eAddress");
    searchRow->addWidget(search_, 1);
    layout->addLayout(searchRow);
    AddDialogButtons(this, layout, NodelistBrowserHelpContext);
    Translate();
    resize(560, 520);

    connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { Expand(item); });
    connect(tree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { Collapse(item); });
    connect(tree_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { ShowDetails(item); });
    // A click on the item that is already current does not raise currentItemChanged, so this
    // rereads its details.
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { ShowDetails(item); });
    connect(search_, &QLineEdit::textChanged, this, [this] { SearchChanged(); });
}

void TNodelistBrowser::showEvent(QShowEvent* event) {
    TCfgDialog::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FirstShown();
    }
}

void TNodelistBrowser::FirstShown() {
    std::vector<TFidoNode*> zones;
    {
        TNdlLock lock;
        if (NodeController()) zones = NodelistZones();
        for (const TFidoNode* zone : zones) tree_->addTopLevelItem(NewItem(*zone));
    }
    if (zones.empty()) {
        ShowErrorLng(LngNoCompiledNodelist);
        // The dialog is still in its show event, so the closing waits until the event loop runs.
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    // Setting the text fires textChanged, and SearchChanged then opens the tree at the start
    // address.
    if (!start_.empty()) search_->setText(QString::fromStdString(start_));
}

// Callers hold TNdlLock, since node is read here, and must put the returned item into the tree,
// which then owns it. For an address made twice, items_ keeps the newer item.
QTreeWidgetItem* TNodelistBrowser::NewItem(const TFidoNode& node) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, Plain(NodelistItemText(node)));
    item->setData(0, AddressRole, PackAddr(node.Addr));
    if (NodelistItemExpandable(node)) AddPlaceholder(item);
    items_[node.Addr] = item;
    return item;
}

void TNodelistBrowser::Expand(QTreeWidgetItem* item) {
    if (!OnlyPlaceholder(item)) return;
    const std::optional<TFidoAddress> addr = ItemAddr(item);
    if (!addr) return;
    QList<QTreeWidgetItem*> children;
    {
        TNdlLock lock;
        if (const TFidoNode* node = FindNode(*addr))
            for (const TFidoNode* child : NodelistChildren(*node)) children.append(NewItem(*child));
    }
    // Added behind the placeholder, which is therefore still child 0 when it is taken out and
    // deleted. If the node is no longer found, the item ends up without children.
    item->addChildren(children);
    delete item->takeChild(0);
}

void TNodelistBrowser::Forget(QTreeWidgetItem* item) {
    for (int i = 0; i < item->childCount(); ++i) Forget(item->child(i));
    if (const std::optional<TFidoAddress> addr = ItemAddr(item)) {
        auto it = items_.find(*addr);
        // Only the item's own entry goes; the address may by now belong to a newer item.
        if (it != items_.end() && it->second == item) items_.erase(it);
    }
}

void TNodelistBrowser::Collapse(QTreeWidgetItem* item) {
    if (OnlyPlaceholder(item)) return;
    // The current item may be among the children: the parent takes its place first.
    for (QTreeWidgetItem* at = tree_->currentItem(); at; at = at->parent())
        if (at->parent() == item) {
            tree_->setCurrentItem(item);
            break;
        }
    for (QTreeWidgetItem* child : item->takeChildren()) {
        // Forget reads the addresses from the items, so it has to come before the delete; a
        // leftover in items_ would point at freed memory.
        Forget(child);
        delete child;
    }
    AddPlaceholder(item);
}

void TNodelistBrowser::ShowDetails(QTreeWidgetItem* item) {
    const std::optional<TFidoAddress> addr = ItemAddr(item);
    // A copy, so that the labels are filled after the lock is released. A null item, a placeholder
    // or an unlisted address clears the panel, and ShownAddress then finds nothing.
    TFidoNode shown;
    bool found = false;
    if (addr) {
        TNdlLock lock;
        if (const TFidoNode* node = FindNode(*addr)) {
            shown = *node;
            found = true;
        }
    }
    auto set = [](QLabel* label, const std::string& text) { label->setText(Plain(text)); };
    if (!found) {
        for (QLabel* label :
             {address_, station_, sysop_, location_, phone_, speed_, flags_, timeUtc_, timeLocal_, status_})
            label->clear();
        return;
    }
    set(address_, FidoAddrStr(shown.Addr));
    set(station_, shown.Name);
    set(sysop_, shown.Sysop);
    set(location_, shown.Location);
    set(phone_, shown.Phone);
    set(speed_, std::to_string(shown.Speed));
    set(flags_, shown.Flags);
    set(timeUtc_, OnlineTimeToText(OnlineTimeFromFlags(shown.Flags, shown.Addr, false)));
    set(timeLocal_, OnlineTimeToText(OnlineTimeFromFlags(shown.Flags, shown.Addr, true)));
    set(status_, std::string(NodeKindName(shown.Kind)));
}

void TNodelistBrowser::SearchChanged() {
    const std::optional<TFidoAddress> addr = ParseFidoAddr(CompleteSearchText(search_->text().toStdString()));
    // Half-typed or unlisted text leaves the selection where it was.
    if (!addr) return;
    // Held through OpenPathTo because node points into the nodelist. Changing the selection or
    // opening an item runs ShowDetails or Expand at once, and these lock again on the same thread,
    // so TNdlLock has to be re-entrant.
    TNdlLock lock;
    const TFidoNode* node = FindNode(*addr);
    if (!node) return;
    auto it = items_.find(*addr);
    if (it != items_.end()) {
        tree_->setCurrentItem(it->second);
        tree_->scrollToItem(it->second);
        return;
    }
    OpenPathTo(*node);
}

void TNodelistBrowser::OpenPathTo(const TFidoNode& node) {
    for (const TFidoAddress& step : NodelistPathTo(node)) {
        if (!FindNode(step)) continue;
        auto it = items_.find(step);
        // A node whose parents the nodelist does not list (the points of a boss that no
        // nodelist names, a hub line missing) has no place in the tree: the walk stops at the
        // deepest entry it could open.
        if (it == items_.end()) return;
        QTreeWidgetItem* item = it->second;
        if (step == node.Addr) {
            tree_->setCurrentItem(item);
            tree_->scrollToItem(item);
            return;
        }
        // Opening runs Expand synchronously, which enters the children in items_ where the next
        // step looks for them. Selecting each step leaves the deepest one reached as the current
        // item if the walk stops early.
        item->setExpanded(true);
        tree_->setCurrentItem(item);
    }
}

std::optional<TFidoAddress> TNodelistBrowser::ShownAddress() const {
    return ParseFidoAddr(address_->text().toStdString());
}

bool BrowseNodelist(TFidoAddress& addr, const TFidoAddress* start, QWidget* parent) {
    TNodelistBrowser browser(start, parent);
    if (!RunModal(browser)) return false;
    const std::optional<TFidoAddress> shown = browser.ShownAddress();
    // OK with an empty details panel counts as no choice, and addr stays untouched.
    if (!shown) return false;
    addr = *shown;
    return true;
}

void ShowNodelistBrowser(QWidget* parent) {
    TFidoAddress addr;
    (void)BrowseNodelist(addr, nullptr, parent);
}

bool BrowseNodelistAt(const TFidoAddress& addr, QWidget* parent) {
    if (!FindNode(addr)) return false;
    // Only whether the browser opened is reported; the choice made in it is dropped.
    TFidoAddress chosen;
    (void)BrowseNodelist(chosen, &addr, parent);
    return true;
}
