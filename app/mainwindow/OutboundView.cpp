/*
 * Shows a snapshot of nodes and their files as a two-level outline and keeps it current. Refresh
 * saves the selection, cleans the snapshot and tries Patch, which rewrites just the changed rows;
 * if Patch declines, the snapshot becomes copy_ and Fill builds the rows anew. Rows hold raw
 * pointers to items in copy_, so an item must live until no row refers to it. Patch and Fill sort
 * by the same function and sort_, which lets Patch work out which row shows which node.
 */
#include "app/mainwindow/OutboundView.h"

#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "core/base/LngTools.h"
#include "core/ftn/PktHeader.h"
#include "core/text/GlobalFail.h"
#include "core/text/NumUtil.h"
#include "core/text/StrUtil.h"
#include "engine/outbound/OutStatus.h"
#include "resources/LngIds.h"

namespace {

// In order: name or address, size, status, action, age. DoOutMgrNodeSort counts the same columns
// from 1.
constexpr int OutColumns = 5;

std::string NameWithoutPath(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path goes first, so a dot in a folder name is not taken: "/a.b/file" gives an empty string,
// "/a/x.pkt" gives ".pkt" with its dot.
std::string ExtensionOf(const std::string& path) {
    const std::string name = NameWithoutPath(path);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// A folder, a sheet or a mark in 16 pixels: drawn here, so that the rows need no image files.
QIcon DrawIcon(TOutIcon icon) {
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(64, 64, 64));
    const auto folder = [&](const QColor& fill, bool open) {
        p.setBrush(fill);
        p.drawRect(1, 3, 5, 2);
        if (open)
            p.drawPolygon(QPolygon({QPoint(1, 5), QPoint(14, 5), QPoint(12, 13), QPoint(1, 13)}));
        else
            p.drawRect(1, 5, 13, 8);
    };
    const auto sheet = [&](const QColor& fill) {
        p.setBrush(fill);
        p.drawRect(3, 1, 9, 13);
    };
    switch (icon) {
    case OutIconFolder:
        folder(QColor(240, 208, 96), false);
        break;
    case OutIconFolderOpen:
        folder(QColor(240, 208, 96), true);
        break;
    case OutIconBusy:
        folder(QColor(224, 64, 64), false);
        break;
    case OutIconBusyOpen:
        folder(QColor(224, 64, 64), true);
        break;
    case OutIconPacket:
        p.setBrush(QColor(255, 255, 224));
        p.drawRect(1, 4, 13, 9);
        p.drawLine(1, 4, 7, 9);
        p.drawLine(14, 4, 7, 9);
        break;
    case OutIconFile:
        sheet(Qt::white);
        break;
    case OutIconArcmail:
        sheet(QColor(176, 208, 255));
        p.drawLine(5, 5, 10, 5);
        p.drawLine(5, 8, 10, 8);
        break;
    case OutIconRequest:
        sheet(QColor(208, 255, 208));
        p.drawText(QRect(3, 1, 9, 13), Qt::AlignCenter, "?");
        break;
    case OutIconHrq:
        sheet(QColor(255, 224, 176));
        p.drawText(QRect(3, 1, 9, 13), Qt::AlignCenter, "!");
        break;
    case OutIconBroken:
        sheet(QColor(224, 224, 224));
        p.setPen(QPen(QColor(200, 0, 0), 2));
        p.drawLine(3, 3, 12, 12);
        p.drawLine(12, 3, 3, 12);
        break;
    case OutIconFlag:
        p.drawLine(4, 1, 4, 14);
        p.setBrush(QColor(64, 160, 64));
        p.drawPolygon(QPolygon({QPoint(4, 2), QPoint(13, 5), QPoint(4, 8)}));
        break;
    // Not an image; the case completes the switch and would give a blank icon.
    case OutIconCount:
        break;
    }
    return QIcon(pixmap);
}

// NodeRow and FileRow store the address of the node or file itself, and it is read back here as
// its base, so TOutItem must lie at the start of both. A row without the data gives null.
const TOutItem* ItemOf(const QTreeWidgetItem* row) {
    return row ? reinterpret_cast<const TOutItem*>(row->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

int Sign(int64_t v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Without regard to case, and without copies: the sort runs over every file of the outbound.
int CompareNoCase(const std::string& a, const std::string& b) {
    // The common length is compared first and then the shorter name goes ahead: "AB" against "abc"
    // is equal over two characters and gives -1. The casts matter because toupper is undefined for
    // negative char values.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int x = std::toupper(static_cast<unsigned char>(a[i]));
        const int y = std::toupper(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int ByAddressOrName(const TOutItem& a, const TOutItem& b, bool files) {
    if (files) return CompareNoCase(a.Name, b.Name);
    return Sign(CompareFidoAddr(a.Address, b.Address));
}

} // namespace

// The order of the tests decides the look: an error wins over any code, and a flow entry is judged
// by its name only after that. Packets, arcmail and requests show the bare name, while broken
// links and plain files show the whole path.
TOutFileLook OutFileLook(const TOutFile& file) {
    const std::string name = NameWithoutPath(file.Name);
    const int32_t code = file.Code;
    if (file.ErrorCode != 0 || code == OutNone)
        return {FormatLng(LngOutBrokenLink, file.Name), OutIconBroken};
    if (IsPacketCode(code)) return {FormatLng(LngOutMailPacket, name), OutIconPacket};
    if (code >= OutCrashFlo && code <= OutHoldFlo) {
        // A flow entry without a file stands for the flag alone, so its status text takes the
        // place of a name.
        if (file.Name.empty()) return {FormatLng(LngOutFlagOf, file.StatusText()), OutIconFlag};
        const std::string ext = UpperCase(ExtensionOf(file.Name));
        if (IsArcmailExt(ext)) return {name, OutIconArcmail};
        if (ext == ".PKT" || ext == ".P2K") return {FormatLng(LngOutMailPacket, name), OutIconPacket};
        return {file.Name, OutIconFile};
    }
    if (code == OutRequestFlo) return {name, OutIconHrq};
    if (code == OutRequest) return {FormatLng(LngOutRequestOf, name), OutIconRequest};
    return {std::string(), OutIconFile};
}

// Both items must be of one kind, since only a is tested and b is cast to match. Size and time put
// the larger value first for a positive column: sizes 300 and 100 in column 2 give Sign(100 - 300)
// = -1, so 300 leads, and column -2 turns that round. The int64_t casts keep the differences from
// overflowing.
int DoOutMgrNodeSort(const TOutItem& a, const TOutItem& b, int sortColumn) {
    const bool files = dynamic_cast<const TOutFile*>(&a) != nullptr;
    int result = 0;
    switch (sortColumn < 0 ? -sortColumn : sortColumn) {
    case 1:
        break;
    case 2:
        result = Sign(int64_t(b.Size) - int64_t(a.Size));
        break;
    case 3:
        result =
            files ? Sign(int64_t(a.Status()) - int64_t(b.Status())) : Sign(int64_t(b.Attr) - int64_t(a.Attr));
        break;
    // Nodes have no action, so in this column they stay at 0 and are ordered by address below.
    case 4:
        if (files)
            result = Sign(int64_t(static_cast<const TOutFile&>(a).Action) -
                          int64_t(static_cast<const TOutFile&>(b).Action));
        break;
    case 5:
        result = Sign(int64_t(b.Time) - int64_t(a.Time));
        break;
    default:
        GlobalFail("DoOutMgrNodeSort ... %d", (sortColumn < 0 ? -sortColumn : sortColumn) - 1);
    }
    // Ties fall back to the name or address before the sign is applied, so a negative column
    // reverses the tied items too.
    if (result == 0) result = ByAddressOrName(a, b, files);
    return sortColumn < 0 ? -result : result;
}

// The icons are drawn once and shared by the rows. The connections end with outline_, their
// context object, but the lambdas hold this, so the view must exist for as long as the outline can
// emit signals.
TOutboundView::TOutboundView(QTreeWidget* outline) : outline_(outline) {
    for (int i = 0; i < OutIconCount; ++i)
        icons_[static_cast<size_t>(i)] = DrawIcon(static_cast<TOutIcon>(i));
    outline_->setRootIsDecorated(true);
    outline_->setColumnCount(OutColumns);
    outline_->header()->setSectionsClickable(true);
    outline_->header()->setSortIndicatorShown(true);
    // Matches the initial sort_ of 1, as HeaderClicked shows a positive column with the descending
    // arrow.
    outline_->header()->setSortIndicator(0, Qt::DescendingOrder);
    outline_->setIconSize(QSize(16, 16));
    QObject::connect(outline_->header(), &QHeaderView::sectionClicked, outline_,
                     [this](int section) { HeaderClicked(section); });
    // Only top-level rows are nodes; SetNodeIcon casts without a check, so a file row must not
    // reach it.
    const auto iconOfExpansion = [this](QTreeWidgetItem* row, bool expanded) {
        if (!row->parent()) SetNodeIcon(row, expanded);
    };
    QObject::connect(outline_, &QTreeWidget::itemExpanded, outline_,
                     [iconOfExpansion](QTreeWidgetItem* row) { iconOfExpansion(row, true); });
    QObject::connect(outline_, &QTreeWidget::itemCollapsed, outline_,
                     [iconOfExpansion](QTreeWidgetItem* row) { iconOfExpansion(row, false); });
}

TOutboundView::~TOutboundView() = default;

void TOutboundView::Refresh(std::unique_ptr<TOutNodeColl> snapshot) {
    // This reads items through the rows, so it must run while the old copy still exists. Once
    // copy_ is replaced below, no row's item may be read until Fill has cleared the outline.
    SaveSelection();
    if (snapshot) {
        for (int64_t i = 0; i < snapshot->Count(); ++i) {
            TOutNode* node = snapshot->At(i);
            // Cleaning comes before Patch because copy_ holds cleaned nodes: a raw snapshot with a
            // duplicate file would differ in its file count at every refresh.
            if (node->Files) RemoveDuplicateFiles(*node->Files);
            node->Recalc();
        }
    }
    if (Patch(snapshot.get())) return;
    copy_ = std::move(snapshot);
    Fill();
}

// Every check that can return false comes before the first change to a row, so the caller can
// still do a full fill. A pending cursor index also declines, because only Fill uses it up.
bool TOutboundView::Patch(TOutNodeColl* next) {
    // Only a change inside nodes that keep their places: new or moved nodes fill anew.
    if (!copy_ || !next || copy_->Count() != next->Count() || pendingIndex_ >= 0 ||
        outline_->topLevelItemCount() != next->Count())
        return false;
    std::vector<int64_t> changed;
    for (int64_t k = 0; k < next->Count(); ++k) {
        const TOutNode& was = *copy_->At(k);
        const TOutNode& now = *next->At(k);
        if (CompareFidoAddr(was.Address, now.Address) != 0) return false;
        if (!SameNode(was, now)) changed.push_back(k);
    }
    // The outline is already right: the rows stay on the old copy and the snapshot is dropped by
    // Refresh.
    if (changed.empty()) return true;
    std::vector<const TOutNode*> nodes;
    for (int64_t k = 0; k < next->Count(); ++k) nodes.push_back(next->At(k));
    const int sort = sort_;
    // The new values may move a node under the current sort. With sizes 300 and 100 shown in
    // column 2, a growth from 100 to 400 puts the second node first; row 0 then shows another
    // address and the patch is given up.
    std::stable_sort(nodes.begin(), nodes.end(), [sort](const TOutItem* a, const TOutItem* b) {
        return DoOutMgrNodeSort(*a, *b, sort) < 0;
    });
    std::unordered_map<const TOutNode*, int> rowOf;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const TOutItem* shown = ItemOf(outline_->topLevelItem(static_cast<int>(i)));
        if (!shown || CompareFidoAddr(shown->Address, nodes[i]->Address) != 0) return false;
        rowOf.emplace(nodes[i], static_cast<int>(i));
    }
    // The rows of unchanged nodes keep pointing into the copy; a changed node takes its place there.
    std::vector<TItemPtr> replaced;
    QTreeWidgetItem* select = nullptr;
    for (int64_t k : changed) {
        TOutNode* fresh = next->At(k);
        QTreeWidgetItem* row = outline_->topLevelItem(rowOf.at(fresh));
        const bool expanded = row->isExpanded();
        // A throwaway row that supplies texts, alignment and item pointer. The font is not copied,
        // as the existing row is already bold.
        QTreeWidgetItem* made = NodeRow(*fresh, expanded);
        for (int c = 0; c < OutColumns; ++c) {
            row->setText(c, made->text(c));
            row->setTextAlignment(c, Qt::Alignment(made->textAlignment(c)));
        }
        // Taking the children below can move the cursor and emit signals; by then the row already
        // points at the new node.
        row->setData(0, Qt::UserRole, made->data(0, Qt::UserRole));
        delete made;
        const QList<QTreeWidgetItem*> old = row->takeChildren();
        QList<QTreeWidgetItem*> children = FileRows(*fresh);
        for (QTreeWidgetItem* child : children) {
            const TOutItem* item = ItemOf(child);
            if (!select && selectedAddr_ && CompareFidoAddr(*selectedAddr_, item->Address) == 0 &&
                selectedName_ == item->Name)
                select = child;
        }
        row->addChildren(children);
        qDeleteAll(old);
        // The state was read before the children were taken. A node left without files is not
        // opened again.
        if (expanded && !children.isEmpty()) row->setExpanded(true);
        // Needed even when the expansion is unchanged, since the busy bit may have changed; it is
        // read from the item set above.
        SetNodeIcon(row, row->isExpanded());
        // The inner call takes the new node out of the snapshot and leaves null, so that it has
        // one owner; the outer call puts it into copy_ and gives back the old node. That one lives
        // in replaced until the function ends, after its rows are deleted.
        replaced.push_back(copy_->SetItemAt(k, next->SetItemAt(k, nullptr)));
    }
    // Only a file row needs this, because a changed node keeps its own row and with it the cursor.
    if (select) outline_->setCurrentItem(select);
    return true;
}

// Patch has already compared the addresses. A field that a row shows must be compared here as
// well, or Patch would leave the old text standing. Files are compared by position, so a new order
// counts as a change, and a null list equals an empty one.
bool TOutboundView::SameNode(const TOutNode& a, const TOutNode& b) {
    if (a.Name != b.Name || a.Size != b.Size || a.Time != b.Time || a.Status16 != b.Status16 ||
        a.Attr != b.Attr)
        return false;
    const int64_t count = a.Files ? a.Files->Count() : 0;
    if (count != (b.Files ? b.Files->Count() : 0)) return false;
    for (int64_t i = 0; i < count; ++i) {
        const TOutFile& x = *a.Files->File(i);
        const TOutFile& y = *b.Files->File(i);
        if (x.Name != y.Name || x.Size != y.Size || x.Time != y.Time || x.Code != y.Code ||
            x.Action != y.Action || x.ErrorCode != y.ErrorCode)
            return false;
    }
    return true;
}

// The rows have no parent yet and belong to the caller until it adds them to a node's row.
QList<QTreeWidgetItem*> TOutboundView::FileRows(const TOutNode& node) const {
    QList<QTreeWidgetItem*> rows;
    if (!node.Files) return rows;
    std::vector<const TOutFile*> files;
    for (int64_t j = 0; j < node.Files->Count(); ++j) files.push_back(node.Files->File(j));
    const int sort = sort_;
    std::stable_sort(files.begin(), files.end(), [sort](const TOutItem* a, const TOutItem* b) {
        return DoOutMgrNodeSort(*a, *b, sort) < 0;
    });
    rows.reserve(static_cast<qsizetype>(files.size()));
    for (const TOutFile* file : files) rows.push_back(FileRow(*file));
    return rows;
}

void TOutboundView::HeaderClicked(int section) {
    // Only a click on the positive column flips it: section 1 gives 2, then -2, then 2 again.
    sort_ = sort_ == section + 1 ? -(section + 1) : section + 1;
    outline_->header()->setSortIndicator(section, sort_ > 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
    SaveSelection();
    Fill();
}

void TOutboundView::KeepCursor() {
    // Without a current row this is -1, which means nothing is pending, and the saved address and
    // name decide as usual.
    pendingIndex_ = FlatIndexOf(outline_->currentItem());
}

// The item belongs to copy_, so the pointer must not be kept across a Refresh.
const TOutItem* TOutboundView::SelectedItem() const {
    return ItemOf(outline_->currentItem());
}

const TOutNode* TOutboundView::SelectedNode() const {
    const QTreeWidgetItem* row = outline_->currentItem();
    if (!row) return nullptr;
    if (row->parent()) row = row->parent();
    const auto* node = dynamic_cast<const TOutNode*>(ItemOf(row));
    if (!node) GlobalFail("%s", "TMailerForm.OutMgrSelectedItem ONode = nil");
    return node;
}

void TOutboundView::SaveSelection() {
    expanded_.clear();
    selectedAddr_.reset();
    selectedName_.clear();
    const QTreeWidgetItem* current = outline_->currentItem();
    // With an index pending, the address stays empty and the position alone picks the row.
    if (pendingIndex_ < 0 && current) {
        if (const TOutItem* item = ItemOf(current)) {
            selectedAddr_ = item->Address;
            selectedName_ = item->Name;
        }
    }
    // The set is rebuilt from the rows each time, so a node that has left the outline loses its
    // expanded state. Addresses are kept rather than pointers because the items are replaced.
    for (int i = 0; i < outline_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = outline_->topLevelItem(i);
        if (row->isExpanded())
            if (const TOutItem* item = ItemOf(row)) expanded_.insert(item->Address);
    }
}

void TOutboundView::SetNodeIcon(QTreeWidgetItem* row, bool expanded) const {
    const auto* node = static_cast<const TOutNode*>(ItemOf(row));
    // Status16 is a bit set and OutBusy is the number of a bit in it.
    const bool busy = (node->Status16 >> OutBusy) & 1;
    const TOutIcon icon =
        busy ? (expanded ? OutIconBusyOpen : OutIconBusy) : (expanded ? OutIconFolderOpen : OutIconFolder);
    // A new row has no role data and reads as 0, which equals OutIconFolder; without the null test
    // a new closed folder would never get its icon.
    if (row->data(0, OutIconRole).toInt() == icon && !row->icon(0).isNull()) return;
    row->setIcon(0, Icon(icon));
    row->setData(0, OutIconRole, static_cast<int>(icon));
}

QTreeWidgetItem* TOutboundView::NodeRow(const TOutNode& node, bool expanded) const {
    auto* row = new QTreeWidgetItem;
    const bool busy = (node.Status16 >> OutBusy) & 1;
    const std::string address = FidoAddrStr(node.Address);
    row->setText(0, QString::fromStdString(busy ? FormatLng(LngOutNodeBusy, address) : address));
    QFont bold = outline_->font();
    bold.setBold(true);
    row->setFont(0, bold);
    // Must come before SetNodeIcon, which finds the node through this pointer.
    row->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(&node)));
    SetNodeIcon(row, expanded);
    if (node.Size != 0) row->setText(1, QString::fromStdString(IntToStrSep(node.Size)));
    row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    row->setText(2, QString::fromStdString(node.StatusText()));
    row->setText(4, QString::fromStdString(OutItemAge(node)));
    return row;
}

// The icon is set once, because Patch replaces the file rows of a changed node instead of
// rewriting them.
QTreeWidgetItem* TOutboundView::FileRow(const TOutFile& file) const {
    auto* row = new QTreeWidgetItem;
    const TOutFileLook look = OutFileLook(file);
    // File names come from flow lists others wrote: the row shows them as plain item text.
    row->setText(0, QString::fromStdString(look.Text));
    row->setIcon(0, Icon(look.Icon));
    row->setData(0, OutIconRole, static_cast<int>(look.Icon));
    row->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(&file)));
    if (file.Size != 0) row->setText(1, QString::fromStdString(IntToStrSep(file.Size)));
    row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    row->setText(2, QString::fromStdString(file.StatusText()));
    row->setText(3, QString::fromStdString(file.ActionText()));
    row->setText(4, QString::fromStdString(OutItemAge(file)));
    return row;
}

void TOutboundView::Fill() {
    std::vector<const TOutNode*> nodes;
    if (copy_)
        for (int64_t i = 0; i < copy_->Count(); ++i) nodes.push_back(copy_->At(i));
    const int sort = sort_;
    const auto before = [sort](const TOutItem* a, const TOutItem* b) {
        return DoOutMgrNodeSort(*a, *b, sort) < 0;
    };
    std::stable_sort(nodes.begin(), nodes.end(), before);

    outline_->setUpdatesEnabled(false);
    // Keeps clear() and the later cursor change from reaching slots while the outline is half
    // built. It also silences itemExpanded, so the open icons are set by hand below.
    const QSignalBlocker quiet(outline_);
    outline_->clear();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(nodes.size()));
    std::vector<QTreeWidgetItem*> toExpand;
    QTreeWidgetItem* select = nullptr;
    for (const TOutNode* node : nodes) {
        const bool expanded = expanded_.count(node->Address) > 0;
        QTreeWidgetItem* row = NodeRow(*node, false);
        if (selectedAddr_ && CompareFidoAddr(*selectedAddr_, node->Address) == 0 &&
            selectedName_ == node->Name && !select)
            select = row;
        const QList<QTreeWidgetItem*> children = FileRows(*node);
        if (!children.isEmpty()) {
            for (QTreeWidgetItem* child : children) {
                const TOutItem* file = ItemOf(child);
                if (!select && selectedAddr_ && CompareFidoAddr(*selectedAddr_, file->Address) == 0 &&
                    selectedName_ == file->Name)
                    select = child;
            }
            row->addChildren(children);
            if (expanded) toExpand.push_back(row);
        }
        rows.push_back(row);
    }
    outline_->addTopLevelItems(rows);
    // Expansion is a state of the view, so it can be set only after the rows are in the outline.
    for (QTreeWidgetItem* row : toExpand) {
        row->setExpanded(true);
        SetNodeIcon(row, true);
    }
    // The index is cut to the last row: index 7 with five rows left selects row 4, and an empty
    // outline selects nothing. It serves one fill and is then reset, which lets Patch work again.
    if (pendingIndex_ >= 0) {
        int count = 0;
        for (int i = 0; i < outline_->topLevelItemCount(); ++i)
            count += 1 + outline_->topLevelItem(i)->childCount();
        select = count > 0 ? ItemAtFlatIndex(std::min(pendingIndex_, count - 1)) : nullptr;
        pendingIndex_ = -1;
    }
    if (select) {
        // A file row selected inside a collapsed node is shown by opening its node.
        if (select->parent() && !select->parent()->isExpanded()) {
            select->parent()->setExpanded(true);
            SetNodeIcon(select->parent(), true);
        }
        outline_->setCurrentItem(select);
    }
    outline_->setUpdatesEnabled(true);
}

int TOutboundView::FlatIndexOf(const QTreeWidgetItem* item) const {
    if (!item) return -1;
    // For node A with two files and then node B: A is 0, its files are 1 and 2, and B is 3.
    int index = 0;
    for (int i = 0; i < outline_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = outline_->topLevelItem(i);
        if (row == item) return index;
        ++index;
        for (int j = 0; j < row->childCount(); ++j, ++index)
            if (row->child(j) == item) return index;
    }
    return -1;
}

// The reverse of FlatIndexOf. Index 3 in that example becomes 2 after passing A, is not below A's
// two files, becomes 0 and so gives B. An index past the end gives null.
QTreeWidgetItem* TOutboundView::ItemAtFlatIndex(int index) const {
    for (int i = 0; i < outline_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = outline_->topLevelItem(i);
        if (index == 0) return row;
        --index;
        if (index < row->childCount()) return row->child(index);
        index -= row->childCount();
    }
    return nullptr;
}
