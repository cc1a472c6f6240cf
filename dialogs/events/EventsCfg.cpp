/*
 * Edits the event list on a private copy taken when the dialog opens. Buttons, menu items and a
 * double click lead to the same methods, which change the copy and then redraw the whole list
 * through ShowEvents. Changed compares checksums of the stored form, and Commit swaps the copy
 * with the live list and saves. ConfigureEvents runs the dialog and, after OK, signals that the
 * events have changed.
 */
#include "dialogs/events/EventsCfg.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/records/CfgContainer.h"
#include "config/store/CfgStore.h"
#include "core/base/LngTools.h"
#include "core/base/Notices.h"
#include "core/io/Crc.h"
#include "core/io/MemStreams.h"
#include "dialogs/dialup/DialupParts.h"
#include "dialogs/events/EventDuration.h"
#include "dialogs/events/EvtEdit.h"
#include "engine/events/ActiveEvents.h"
#include "resources/LngIds.h"

namespace {

constexpr uint32_t EventsHelpContext = 1900;

// Makes a menu item whose keys work while the widget it is added to, or a child of that widget,
// has the focus.
QAction* PopupItem(QMenu* popup, const char* name, const QKeySequence& keys) {
    auto* item = NewNamed<QAction>(popup, name);
    item->setShortcut(keys);
    item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    popup->addAction(item);
    return item;
}

// The CRC of the list as config.bin stores it: events, their atoms and every field of each.
uint32_t StoredCrc(const TEventColl& events) {
    TxMemoryStream stream;
    events.Store(stream);
    const std::span<const uint8_t> bytes = stream.Bytes();
    // The checksum only has to match another one made here, so both sides of the comparison must
    // go through this function.
    return Crc32Block(bytes.data(), bytes.size(), uint32_t(-1));
}

} // namespace

TEventsForm::TEventsForm(QWidget* parent)
    : TCfgDialog("EventsForm", LngFormEvents, parent), events_(std::make_unique<TEventColl>()) {
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    list_ = NewNamed<QTreeWidget>(this, "lvEvents");
    list_->setColumnCount(4);
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->header()->setStretchLastSection(true);
    row->addWidget(list_, 1);
    auto* buttons = new QVBoxLayout;
    new_ = NewNamed<QPushButton>(this, "bNew");
    edit_ = NewNamed<QPushButton>(this, "bEdit");
    copy_ = NewNamed<QPushButton>(this, "bCopy");
    delete_ = NewNamed<QPushButton>(this, "bDelete");
    for (QPushButton* button : {new_, edit_, copy_, delete_}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    row->addLayout(buttons);
    layout->addLayout(row);
    popup_ = new QMenu(this);
    QAction* newItem = PopupItem(popup_, "miNew", Qt::CTRL | Qt::Key_N);
    editItem_ = PopupItem(popup_, "miEdit", Qt::CTRL | Qt::Key_E);
    copyItem_ = PopupItem(popup_, "miCopy", Qt::CTRL | Qt::Key_C);
    deleteItem_ = PopupItem(popup_, "miDelete", Qt::CTRL | Qt::Key_D);
    // The list gets the same actions as the menu; without this the shortcuts would not work from
    // the list while the menu is closed.
    list_->addActions(popup_->actions());
    AddDialogButtons(this, layout, EventsHelpContext);
    Translate();
    resize(560, 360);

    {
        // The lock covers the copying alone. With no event list configured, events_ stays the
        // empty one made above.
        TCfgLock lock;
        if (Cfg().Events) Cfg().Events->CopyTo(*events_);
    }
    // Taken before any edit can happen: this is the state that Changed measures against.
    crc_ = StoredCrc(*events_);
    ShowEvents(0);

    connect(new_, &QPushButton::clicked, this, [this] { NewEvent(); });
    connect(edit_, &QPushButton::clicked, this, [this] { EditCurrent(); });
    connect(copy_, &QPushButton::clicked, this, [this] { CopyCurrent(); });
    connect(delete_, &QPushButton::clicked, this, [this] { DeleteCurrent(); });
    connect(newItem, &QAction::triggered, this, [this] { NewEvent(); });
    connect(editItem_, &QAction::triggered, this, [this] { EditCurrent(); });
    connect(copyItem_, &QAction::triggered, this, [this] { CopyCurrent(); });
    connect(deleteItem_, &QAction::triggered, this, [this] { DeleteCurrent(); });
    connect(list_, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { EditCurrent(); });
    connect(list_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popup_->popup(list_->viewport()->mapToGlobal(at)); });
}

TEventsForm::~TEventsForm() = default;

void TEventsForm::ShowEvents(int selected) {
    // Clearing and refilling would fire currentItemChanged for half-built lists; the signals are
    // held back and UpdateButtons is called once at the end.
    QSignalBlocker quiet(list_);
    list_->clear();
    for (int64_t i = 0; i < events_->Count(); ++i) {
        const auto& event = *events_->At<TEventContainer>(i);
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, QString::fromStdString(event.FName));
        item->setText(1, QString::fromStdString(event.Cron));
        item->setText(2, QString::fromStdString(FormatDuration(event.Duration, event.Permanent)));
        item->setText(3, QString::number(event.Atoms->Count()));
    }
    // The check for an empty list must stay, as clamp needs an upper bound not below 0. After the
    // last of three events is deleted, selected is 2 and the count is 2, so row 1 becomes current.
    if (events_->Count() > 0)
        list_->setCurrentItem(list_->topLevelItem(std::clamp(selected, 0, int(events_->Count()) - 1)));
    // The fourth column is left out because the header stretches it to the remaining width.
    for (int c = 0; c < 3; ++c) list_->resizeColumnToContents(c);
    UpdateButtons();
}

void TEventsForm::UpdateButtons() {
    const bool current = CurrentIndex() >= 0;
    for (QPushButton* button : {edit_, copy_, delete_}) button->setEnabled(current);
    for (QAction* item : {editItem_, copyItem_, deleteItem_}) item->setEnabled(current);
}

// Gives -1 when no row is current. List rows and events_ share their order, so the result also
// serves as an index into events_.
int TEventsForm::CurrentIndex() const {
    QTreeWidgetItem* item = list_->currentItem();
    return item ? list_->indexOfTopLevelItem(item) : -1;
}

void TEventsForm::NewEvent() {
    auto event = std::make_unique<TEventContainer>();
    if (!EditEvent(*event, this)) return;
    // The id is taken only after OK, so a cancelled event uses none.
    event->Id = events_->NewId();
    events_->Add(std::move(event));
    ShowEvents(int(events_->Count()) - 1);
    // The hint comes only when the list was empty before, not with each new event.
    if (events_->Count() == 1) ShowInfo(LngStr(LngLinkEventHint));
}

void TEventsForm::EditCurrent() {
    const int current = CurrentIndex();
    if (current < 0) return;
    // The editor gets a copy because it changes atoms directly; on Cancel the copy is dropped and
    // the listed event is still whole. The id is not touched here, so links to the event keep
    // working.
    std::unique_ptr<TAdvCpObject> copy = events_->At<TEventContainer>(current)->Copy();
    if (!EditEvent(static_cast<TEventContainer&>(*copy), this)) return;
    (void)events_->SetItemAt(current, TItemPtr(copy.release()));
    ShowEvents(current);
}

void TEventsForm::CopyCurrent() {
    const int current = CurrentIndex();
    if (current < 0) return;
    std::unique_ptr<TAdvCpObject> copy = events_->At<TEventContainer>(current)->Copy();
    // Events are linked by id, so the duplicate needs its own before it joins the list.
    static_cast<TEventContainer&>(*copy).Id = events_->NewId();
    events_->Add(TItemPtr(copy.release()));
    ShowEvents(int(events_->Count()) - 1);
}

void TEventsForm::DeleteCurrent() {
    const int current = CurrentIndex();
    if (current < 0) return;
    events_->FreeAt(current);
    // The event that followed the deleted one now has its index and becomes current; ShowEvents
    // clamps if there was none.
    ShowEvents(current);
}

// Compares content, not actions: an edit that was taken back by hand counts as no change if the
// stored bytes are the same.
bool TEventsForm::Changed() const {
    return StoredCrc(*events_) != crc_;
}

// The swap under the lock means other holders of the lock see either the old list or the new one.
// The former list moves into events_ and is freed with the form, after the lock is released.
void TEventsForm::Commit() {
    {
        TCfgLock lock;
        std::swap(Cfg().Events, events_);
    }
    SaveConfig(0);
}

bool ConfigureEvents(QWidget* parent) {
    TEventsForm form(parent);
    if (!RunModal(form)) return false;
    // Comes after the dialog has closed with OK, so the new list is already in place when the
    // change is signalled.
    SetEventsChanged();
    return true;
}
