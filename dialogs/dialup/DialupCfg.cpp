/*
 * Edits the dial-up lines, station templates, ports, modems, restriction schemes and node
 * overrides on working copies and swaps them into the live configuration on OK. lists_ holds the
 * working lists in tab order, followed by one list of deleted elements for each of them. A menu
 * action clicks its button, the button's method changes the working list, and ShowLists then
 * redraws the views and calls UpdateButtons. The overrides are edited in the grid; FirstBadItem
 * reads them into overrides_, and Changed and Commit use what it left there.
 */
#include "dialogs/dialup/DialupCfg.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/imports/ImportOp.h"
#include "config/records/CfgContainer.h"
#include "config/rules/OverrideGrid.h"
#include "config/store/CfgStore.h"
#include "core/base/LngTools.h"
#include "core/base/MessageIds.h"
#include "core/text/xText.h"
#include "dialogs/daemon/OvrExplain.h"
#include "dialogs/dialup/DialupParts.h"
#include "dialogs/dialup/LineCfg.h"
#include "dialogs/dialup/ModemCfg.h"
#include "dialogs/dialup/PortCfg.h"
#include "dialogs/dialup/RestrictCfg.h"
#include "dialogs/dialup/StationTpl.h"
#include "engine/events/ActiveEvents.h"
#include "resources/LngIds.h"
#include "widgets/AdvGrid.h"

namespace {

constexpr uint32_t DialupHelpContext = 1220;
// The tab numbers also index views_, lists_ and the tables below, so the list tabs must come first
// and keep one order everywhere.
constexpr int Lines = int(TDialupTab::Lines);
constexpr int Stations = int(TDialupTab::Stations);
constexpr int Ports = int(TDialupTab::Ports);
constexpr int Modems = int(TDialupTab::Modems);
constexpr int Restrictions = int(TDialupTab::Restrictions);
constexpr int Nodes = int(TDialupTab::Nodes);

const char* const ViewNames[DialupListTabs] = {"lvLines", "lvStations", "lvPorts", "lvModems",
                                               "lvRestrictions"};
// Each count equals the number of texts that RowOf returns for that tab.
const int ViewColumns[DialupListTabs] = {4, 3, 4, 1, 3};
const char* const PageNames[] = {"tsLines", "tsStations", "tsPorts", "tsModems", "tsRestrictions", "tsNodes"};

// Names, keys, menu actions and the commandButtons arrays all follow this order; a new command
// needs its place in each.
enum TCommand { CmdNew, CmdEdit, CmdCopy, CmdDelete, CmdUndelete, CmdDefault };
const char* const CommandNames[] = {"miNew", "miEdit", "miCopy", "miDelete", "miUndelete", "miDefault"};
const QKeySequence CommandKeys[] = {Qt::CTRL | Qt::Key_N, Qt::CTRL | Qt::Key_E, Qt::CTRL | Qt::Key_C,
                                    Qt::CTRL | Qt::Key_D, Qt::CTRL | Qt::Key_U, Qt::CTRL | Qt::Key_F};

// The tab number decides the list type here and the record type in NewRecord. RowOf, RunEditor and
// Exchange cast by the same number, unchecked, so all of them must agree.
std::unique_ptr<TElementColl> NewList(int kind) {
    switch (kind) {
    case Lines:
        return std::make_unique<TLineColl>();
    case Stations:
        return std::make_unique<TStationColl>();
    case Ports:
        return std::make_unique<TPortColl>();
    case Modems:
        return std::make_unique<TModemColl>();
    default:
        return std::make_unique<TRestrictColl>();
    }
}

std::unique_ptr<TElement> NewRecord(int tab) {
    switch (tab) {
    case Lines:
        return std::make_unique<TLineRec>();
    case Stations:
        return std::make_unique<TStationRec>();
    case Ports:
        return std::make_unique<TPortRec>();
    case Modems:
        return std::make_unique<TModemRec>();
    default:
        return std::make_unique<TRestrictionRec>();
    }
}

// Puts the working list in and takes the live one out, to be freed with the dialog.
template <typename T> void Exchange(std::unique_ptr<T>& live, TMainCfgColl& lists, int i) {
    // SetItemAt gives back the item it replaces. The cast holds because NewList filled place i
    // with the list type that belongs to it.
    TItemPtr working = lists.SetItemAt(i, std::move(live));
    live.reset(static_cast<T*>(working.release()));
}

std::string NameOf(const TElementColl& coll, int32_t id) {
    const TElement* element = coll.GetById(id);
    return element ? element->Name() : std::string();
}

std::string PortNameOf(const TElementColl& ports, int32_t id) {
    const auto* port = static_cast<const TPortRec*>(ports.GetById(id));
    return port ? ComPortName(port->PortIndex) : std::string();
}

std::vector<std::string> RowOf(int tab, const TElement& element, const TMainCfgColl& lists) {
    switch (tab) {
    case Lines: {
        const auto& line = static_cast<const TLineRec&>(element);
        return {line.FName, NameOf(*lists.List(Stations), line.Refs.StationId),
                PortNameOf(*lists.List(Ports), line.Refs.PortId),
                NameOf(*lists.List(Modems), line.Refs.ModemId)};
    }
    case Stations: {
        const auto& station = static_cast<const TStationRec&>(element);
        auto field = [&](TStationField f) {
            return station.Data->Count() > int(f) ? station.Data->StringAt(int(f)) : std::string();
        };
        return {station.FName, field(TStationField::Name), field(TStationField::Addrs)};
    }
    case Ports: {
        const auto& port = static_cast<const TPortRec&>(element);
        return {ComPortName(port.PortIndex), std::to_string(port.Speed), port.FlowControlStr(),
                port.CharFormatStr()};
    }
    case Modems:
        return {element.Name()};
    default: {
        const auto& scheme = static_cast<const TRestrictionRec&>(element);
        return {scheme.FName, FormatLng(LngItemCount, int(scheme.Data->Required->Count())),
                FormatLng(LngItemCount, int(scheme.Data->Forbidden->Count()))};
    }
    }
}

} // namespace

TMainConfigForm::TMainConfigForm(int page, QWidget* parent)
    : TCfgDialog("MainConfigForm", LngFormDialupConfig, parent),
      overrides_(std::make_unique<TDialupNodeOvrColl>()) {
    // The first round makes the working lists, the second the lists of deleted elements, so the
    // deleted ones of a tab are at tab + DialupListTabs.
    for (int round = 0; round < 2; ++round)
        for (int kind = 0; kind < DialupListTabs; ++kind) lists_.Add(NewList(kind));

    auto* layout = new QVBoxLayout(this);
    pages_ = NewNamed<QTabWidget>(this, "pcMain");
    popup_ = new QMenu(this);
    for (int i = 0; i < int(std::size(CommandNames)); ++i) {
        commands_[size_t(i)] = NewNamed<QAction>(popup_, CommandNames[i]);
        commands_[size_t(i)]->setShortcut(CommandKeys[i]);
        // With this context a key works only while a widget that carries the action has the focus.
        // The actions are added to each list view below, so Ctrl+C in the override grid does not
        // copy an element.
        commands_[size_t(i)]->setShortcutContext(Qt::WidgetShortcut);
        popup_->addAction(commands_[size_t(i)]);
    }
    auto* popupKey = NewNamed<QAction>(this, "miPopup");
    popupKey->setShortcut(Qt::ALT | Qt::Key_F10);
    popupKey->setShortcutContext(Qt::WidgetShortcut);

    // The buttons stand beside the pages.
    auto* elementPage = new QHBoxLayout;
    elementPage->addWidget(pages_, 1);
    for (int tab = 0; tab < DialupListTabs; ++tab) {
        auto* pageWidget = NewNamed<QWidget>(pages_, PageNames[tab]);
        auto* pageLayout = new QVBoxLayout(pageWidget);
        auto* view = NewNamed<QTreeWidget>(pageWidget, ViewNames[tab]);
        view->setColumnCount(ViewColumns[tab]);
        view->setRootIsDecorated(false);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setUniformRowHeights(true);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        view->header()->setStretchLastSection(true);
        view->addActions(popup_->actions());
        view->addAction(popupKey);
        pageLayout->addWidget(view);
        pages_->addTab(pageWidget, QString());
        views_[size_t(tab)] = view;
        connect(view, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
        connect(view, &QTreeWidget::itemDoubleClicked, this, [this] {
            if (edit_->isEnabled()) EditElement();
        });
        connect(view, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& at) { popup_->popup(View()->viewport()->mapToGlobal(at)); });
    }
    auto* nodesPage = NewNamed<QWidget>(pages_, PageNames[Nodes]);
    auto* nodesLayout = new QVBoxLayout(nodesPage);
    nodes_ = NumberedGrid(nodesPage, "gdNodes", LngDialupOvrGridTitles, 2);
    nodes_->SetColWidth(1, 120);
    nodesLayout->addWidget(nodes_);
    auto* auxRow = new QFormLayout;
    auxFile_ = NewNamed<QLineEdit>(nodesPage, "ilAuxFile");
    AddLabelledRow(auxRow, nodesPage, "llAuxFile", auxFile_);
    nodesLayout->addLayout(auxRow);
    pages_->addTab(nodesPage, QString());

    auto* buttons = new QVBoxLayout;
    new_ = NewNamed<QPushButton>(this, "bNew");
    edit_ = NewNamed<QPushButton>(this, "bEdit");
    copy_ = NewNamed<QPushButton>(this, "bCopy");
    delete_ = NewNamed<QPushButton>(this, "bDelete");
    undelete_ = NewNamed<QPushButton>(this, "bUndelete");
    default_ = NewNamed<QPushButton>(this, "bDefault");
    import_ = NewNamed<QPushButton>(this, "bImport");
    sort_ = NewNamed<QPushButton>(this, "bSort");
    overrideEdit_ = NewNamed<QPushButton>(this, "bOvrEdit");
    for (QPushButton* button :
         {new_, edit_, copy_, delete_, undelete_, default_, import_, sort_, overrideEdit_}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    elementPage->addLayout(buttons);
    layout->addLayout(elementPage);
    AddDialogButtons(this, layout, DialupHelpContext);
    Translate();
    resize(640, 400);

    {
        // The lock is held while the live lists are copied, since the copies must come from one
        // state of the configuration. A list that does not exist leaves its working copy empty.
        TCfgLock lock;
        const TCfgContainer& cfg = Cfg();
        const TElementColl* live[] = {cfg.Lines.get(), cfg.Stations.get(), cfg.Ports.get(), cfg.Modems.get(),
                                      cfg.Restricts.get()};
        for (int i = 0; i < DialupListTabs; ++i)
            if (live[i]) live[i]->CopyTo(*lists_.List(i));
        if (const TDialupNodeOvrColl* ovrs = cfg.DialupNodeOvrs.get()) {
            auxFile_->setText(QString::fromStdString(TrimBlanks(ovrs->AuxFile)));
            OvrCollToGrid(*ovrs, *nodes_);
            // The checksum is of the live collection, not of the grid; Changed compares it with
            // that of the collection read back, so both must use the same start value.
            overridesCrc_ = ovrs->CalcCrc(uint32_t(-1));
        } else {
            OvrCollToGrid(*overrides_, *nodes_);
            overridesCrc_ = overrides_->CalcCrc(uint32_t(-1));
        }
    }
    for (int tab = 0; tab < DialupListTabs; ++tab) ShowList(tab, 0);
    pages_->setCurrentIndex(page == Stations || page == Restrictions ? page : Lines);
    // The tab signal is connected only after this and ShowList blocks those of the views, so the
    // first state of the buttons is set by hand.
    UpdateButtons();

    connect(pages_, &QTabWidget::currentChanged, this, [this] { UpdateButtons(); });
    connect(new_, &QPushButton::clicked, this, [this] { NewElement(); });
    connect(edit_, &QPushButton::clicked, this, [this] { EditElement(); });
    connect(copy_, &QPushButton::clicked, this, [this] { CopyElement(); });
    connect(delete_, &QPushButton::clicked, this, [this] { DeleteElement(); });
    connect(undelete_, &QPushButton::clicked, this, [this] { UndeleteElements(); });
    connect(default_, &QPushButton::clicked, this, [this] { MakeDefault(); });
    connect(import_, &QPushButton::clicked, this, [this] { ImportOverrides(); });
    connect(sort_, &QPushButton::clicked, this, [this] { SortOverrides(); });
    // An action clicks its button instead of calling the method, because a disabled button ignores
    // the click: the button state guards the keys as well.
    QPushButton* const commandButtons[] = {new_, edit_, copy_, delete_, undelete_, default_};
    for (size_t i = 0; i < commands_.size(); ++i)
        connect(commands_[i], &QAction::triggered, commandButtons[i], &QPushButton::click);
    connect(popupKey, &QAction::triggered, this, [this] { ShowPopup(); });
    connect(overrideEdit_, &QPushButton::clicked, this,
            [this] { (void)EditOverrideRow(*overrides_, *nodes_, TOvrKind::Dialup, this); });
}

TMainConfigForm::~TMainConfigForm() = default;

int TMainConfigForm::Tab() const {
    return pages_->currentIndex();
}

// Ends in GlobalFail on the node tab, which has no list; operation only names the caller in the
// message.
TElementColl* TMainConfigForm::List(const char* operation) const {
    const int tab = Tab();
    if (tab < 0 || tab >= DialupListTabs) GlobalFail("TMainConfigForm.%s (%d)", operation, tab);
    return lists_.List(tab);
}

// Null on the node tab, so callers that can run there must test it.
QTreeWidget* TMainConfigForm::View() const {
    const int tab = Tab();
    return tab >= 0 && tab < DialupListTabs ? views_[size_t(tab)] : nullptr;
}

// ShowList adds the rows in list order and nothing here sorts them, so the row number is also the
// index in the working list. -1 means no list or no current row.
int TMainConfigForm::CurrentIndex() const {
    QTreeWidget* view = View();
    if (!view || !view->currentItem()) return -1;
    return view->indexOfTopLevelItem(view->currentItem());
}

void TMainConfigForm::ShowList(int tab, int selected) {
    QTreeWidget* view = views_[size_t(tab)];
    const TElementColl& coll = *lists_.List(tab);
    const QIcon mark = style()->standardIcon(QStyle::SP_DialogApplyButton);
    const int64_t current = coll.CurrentIndex();
    // clear() and setCurrentItem would otherwise fire currentItemChanged while the view is half
    // filled. The buttons are not updated from here for that reason, so callers run UpdateButtons
    // themselves.
    QSignalBlocker quiet(view);
    view->clear();
    for (int64_t i = 0; i < coll.Count(); ++i) {
        auto* item = new QTreeWidgetItem(view);
        const std::vector<std::string> texts = RowOf(tab, *coll.Element(i), lists_);
        for (size_t c = 0; c < texts.size(); ++c) item->setText(int(c), QString::fromStdString(texts[c]));
        if (tab != Lines && i == current) item->setIcon(0, mark);
    }
    // The wished row is forced into the list: after the last of three rows is deleted, selected is
    // 2 and the count is 2, so row 1 is chosen. -1 for no row becomes 0.
    if (coll.Count() > 0)
        view->setCurrentItem(view->topLevelItem(std::clamp(selected, 0, int(coll.Count()) - 1)));
    for (int c = 0; c + 1 < view->columnCount(); ++c) view->resizeColumnToContents(c);
}

void TMainConfigForm::ShowLists(int selected) {
    const int tab = Tab();
    ShowList(tab, selected);
    // The lines show the names of the other elements.
    if (tab != Lines) ShowList(Lines, views_[Lines]->currentIndex().row());
    UpdateButtons();
}

void TMainConfigForm::UpdateButtons() {
    const int tab = Tab();
    const bool nodes = tab == Nodes;
    for (QPushButton* button : {new_, edit_, copy_, delete_, undelete_, default_}) button->setVisible(!nodes);
    for (QPushButton* button : {import_, sort_, overrideEdit_}) button->setVisible(nodes);
    if (nodes) return;
    const TElementColl& coll = *lists_.List(tab);
    const int current = CurrentIndex();
    const bool hasCurrent = current >= 0 && current < coll.Count();
    const bool isDefault = hasCurrent && coll.CurrentIndex() == current;
    edit_->setEnabled(hasCurrent);
    copy_->setEnabled(hasCurrent);
    default_->setEnabled(tab != Lines && hasCurrent && !isDefault);
    // The last line stays; so does every list's default element.
    delete_->setEnabled(hasCurrent && (tab == Lines ? coll.Count() > 1 : !isDefault));
    undelete_->setEnabled(lists_.List(tab + DialupListTabs)->Count() > 0);
    QPushButton* const commandButtons[] = {new_, edit_, copy_, delete_, undelete_, default_};
    for (size_t i = 0; i < commands_.size(); ++i) commands_[i]->setEnabled(commandButtons[i]->isEnabled());
}

// Edits an element of the working lists in place and passes on the editor's answer. The element
// must be of the tab's type, as the casts are not checked.
bool TMainConfigForm::RunEditor(int tab, TElement& element) {
    switch (tab) {
    case Lines: {
        bool eventsChanged = false;
        const bool ok = EditMailerLine(static_cast<TLineRec&>(element), lists_, eventsChanged, this);
        // Once set, the flag stays set: a later edit without changed links must not hide an
        // earlier one with them.
        eventLinksChanged_ = eventLinksChanged_ || eventsChanged;
        return ok;
    }
    case Stations:
        return EditStationTemplate(static_cast<TStationRec&>(element), this);
    case Ports:
        return EditPort(static_cast<TPortRec&>(element), this);
    case Modems:
        return EditModem(static_cast<TModemRec&>(element), this);
    default:
        return EditRestrictionScheme(static_cast<TRestrictionRec&>(element), this);
    }
}

void TMainConfigForm::NewElement() {
    const int tab = Tab();
    if (tab < 0 || tab >= DialupListTabs) GlobalFail("TMainConfigForm.bNewClick CurNo=%d", tab);
    TElementColl& coll = *lists_.List(tab);
    std::unique_ptr<TElement> record = NewRecord(tab);
    record->SetDefault();
    // The deleted elements count too, so that one brought back by UndeleteElements does not meet a
    // new element with its id.
    const TElementColl* idLists[] = {&coll, lists_.List(tab + DialupListTabs)};
    record->Id = NewElementId(idLists);
    TElement& added = *record;
    // The record joins the list before it is edited, so the line editor, which is given lists_,
    // finds it there. The collection takes over the object itself, so the reference stays good.
    coll.Add(std::move(record));
    if (RunEditor(tab, added)) {
        listsChanged_ = true;
        ShowLists(int(coll.Count()) - 1);
    } else {
        // After Cancel the new record, still the last one, is freed; it never goes to the deleted
        // elements.
        coll.FreeAt(coll.Count() - 1);
        ShowLists(CurrentIndex());
    }
}

void TMainConfigForm::EditElement() {
    const int tab = Tab();
    if (tab < 0 || tab >= DialupListTabs) GlobalFail("TMainConfigForm.bEditClick CurNo=%d", tab);
    const int current = CurrentIndex();
    if (current < 0) return;
    if (RunEditor(tab, *lists_.List(tab)->Element(current))) listsChanged_ = true;
    ShowLists(current);
}

void TMainConfigForm::CopyElement() {
    TElementColl& coll = *List("List");
    const int current = CurrentIndex();
    if (current < 0) return;
    std::unique_ptr<TAdvCpObject> copy = coll.Element(current)->Copy();
    auto* element = static_cast<TElement*>(copy.get());
    const TElementColl* idLists[] = {&coll, lists_.List(Tab() + DialupListTabs)};
    // The copy needs an id of its own, because lines refer to stations, ports and modems by id.
    element->Id = NewElementId(idLists);
    coll.Add(std::unique_ptr<TObject>(copy.release()));
    listsChanged_ = true;
    ShowLists(int(coll.Count()) - 1);
}

void TMainConfigForm::DeleteElement() {
    TElementColl& coll = *List("List");
    const int current = CurrentIndex();
    // The button state holds the rules for what may go, such as the last line or a default
    // element, so it is tested here again instead of repeating them.
    if (current < 0 || !delete_->isEnabled()) return;
    // The element is moved to the deleted ones, not freed, so that UndeleteElements can bring it
    // back while the dialog is open.
    lists_.List(Tab() + DialupListTabs)->Add(coll.DeleteAt(current));
    if (coll.Count() > 0) coll.FixIds();
    listsChanged_ = true;
    ShowLists(current);
}

void TMainConfigForm::UndeleteElements() {
    TElementColl& coll = *List("List");
    TElementColl& removed = *lists_.List(Tab() + DialupListTabs);
    // All deleted elements of the tab come back at the end of the list, not in their old places.
    // listsChanged_ needs no setting here, as DeleteElement set it when it filled this list.
    for (TItemPtr& item : removed.DeleteAll()) coll.Add(std::move(item));
    ShowLists(CurrentIndex());
}

void TMainConfigForm::MakeDefault() {
    TElementColl& coll = *List("List");
    const int current = CurrentIndex();
    if (current < 0) return;
    coll.SetCurrentIndex(current);
    listsChanged_ = true;
    ShowLists(current);
}

void TMainConfigForm::ImportOverrides() {
    // The grid may hold edits that overrides_ has not seen, so it is read in first; a bad row
    // stops the import.
    if (!GridToOvrColl(*overrides_, *nodes_, 0, true)) return;
    DoImportOp(*overrides_, *nodes_, false, true);
}

void TMainConfigForm::SortOverrides() {
    SortOverrideGrid(*overrides_, *nodes_, true);
}

void TMainConfigForm::ShowPopup() {
    QTreeWidget* view = View();
    if (!view) return;
    QPoint at;
    if (QTreeWidgetItem* item = view->currentItem()) at = view->visualItemRect(item).topLeft();
    // The menu opens a little right of and below the current row's corner, or of the view's corner
    // when no row is current.
    popup_->popup(view->viewport()->mapToGlobal(at + QPoint(16, 20)));
}

std::optional<TBadItem> TMainConfigForm::FirstBadItem() {
    // The message is left empty because GridToOvrColl has already shown its own.
    if (!GridToOvrColl(*overrides_, *nodes_, 0, true)) return TBadItem{nodes_, {}};
    overrides_->AuxFile = TrimBlanks(auxFile_->text().toStdString());
    return std::nullopt;
}

bool TMainConfigForm::Changed() const {
    // overrides_ must already hold the grid's rows, which FirstBadItem sees to; before that the
    // comparison says nothing about the user's latest edits.
    return listsChanged_ || overrides_->CalcCrc(uint32_t(-1)) != overridesCrc_;
}

void TMainConfigForm::Commit() {
    {
        // All six parts change under one lock, so readers that take it never see new lines with
        // old stations. The former lists move into lists_ and overrides_ and are freed with the
        // form, after the lock is gone.
        TCfgLock lock;
        TCfgContainer& cfg = Cfg();
        Exchange(cfg.Lines, lists_, Lines);
        Exchange(cfg.Stations, lists_, Stations);
        Exchange(cfg.Ports, lists_, Ports);
        Exchange(cfg.Modems, lists_, Modems);
        Exchange(cfg.Restricts, lists_, Restrictions);
        std::swap(cfg.DialupNodeOvrs, overrides_);
    }
    SaveConfig(0);
    PostMainMsg(WM_IMPORT_DIALUP_OVERRIDES);
}

bool ConfigureDialup(int page, QWidget* parent) {
    TMainConfigForm form(page, parent);
    if (!RunModal(form)) return false;
    // The form is still alive here, so the flag can be read; after Cancel the events are not told,
    // whatever the line editor reported.
    if (form.EventLinksChanged()) SetEventsChanged();
    PostMainMsg(WM_REVALIDATE_POLLS);
    return true;
}
