#include "dialogs/dialup/LineCfg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include "config/records/CfgContainer.h"
#include "core/text/xText.h"
#include "dialogs/dialup/DialupParts.h"
#include "dialogs/events/EventsCfg.h"
#include "resources/LngIds.h"

namespace {

constexpr uint32_t LineHelpContext = 1060;
enum TListNo { Stations = 1, Ports = 2, Modems = 3, Restricts = 4 };

void FillList(QListWidget* list, const TElementColl& coll, int selected) {
    TChoiceList choice;
    choice.ItemIndex = selected;
    ElementsToListBox(choice, coll);
    list->clear();
    for (const std::string& name : choice.Items) list->addItem(QString::fromStdString(name));
    list->setCurrentRow(int(choice.ItemIndex));
}

} // namespace

TMailerLineCfgForm::TMailerLineCfgForm(TLineRec& line, const TMainCfgColl& lists, QWidget* parent)
    : TCfgDialog("MailerLineCfgForm", LngFormMailerLine, parent), line_(line), lists_(lists) {
    auto* layout = new QVBoxLayout(this);
    auto* pages = NewNamed<QTabWidget>(this, "pcLine");
    layout->addWidget(pages);

    auto* general = NewNamed<QWidget>(pages, "tsGeneral");
    auto* fields = new QFormLayout(general);
    name_ = NewNamed<QLineEdit>(general, "ilName");
    station_ = NewNamed<QComboBox>(general, "cbStation");
    port_ = NewNamed<QComboBox>(general, "cbPort");
    modem_ = NewNamed<QComboBox>(general, "cbModem");
    restrict_ = NewNamed<QComboBox>(general, "cbRestrictions");
    logFile_ = NewNamed<QLineEdit>(general, "ilLogFile");
    faxInbound_ = NewNamed<QLineEdit>(general, "ilFaxInbound");
    fields->addRow(NewNamed<QLabel>(general, "llName"), name_);
    fields->addRow(NewNamed<QLabel>(general, "llStation"), station_);
    fields->addRow(NewNamed<QLabel>(general, "llPort"), port_);
    fields->addRow(NewNamed<QLabel>(general, "llModem"), modem_);
    fields->addRow(NewNamed<QLabel>(general, "llRestrictions"), restrict_);
    fields->addRow(NewNamed<QLabel>(general, "llLogFile"), logFile_);
    fields->addRow(NewNamed<QLabel>(general, "llFaxInbound"), faxInbound_);
    pages->addTab(general, QString());

    auto* events = NewNamed<QWidget>(pages, "tsEvents");
    auto* grid = new QGridLayout(events);
    availableList_ = NewNamed<QListWidget>(events, "lbAvailable");
    linkedList_ = NewNamed<QListWidget>(events, "lbLinked");
    link_ = NewNamed<QPushButton>(events, "bLink");
    unlink_ = NewNamed<QPushButton>(events, "bUnlink");
    auto* moves = new QVBoxLayout;
    moves->addStretch();
    moves->addWidget(link_);
    moves->addWidget(unlink_);
    moves->addStretch();
    grid->addWidget(NewNamed<QLabel>(events, "llAvailable"), 0, 0);
    grid->addWidget(NewNamed<QLabel>(events, "llLinked"), 0, 2);
    grid->addWidget(availableList_, 1, 0);
    grid->addLayout(moves, 1, 1);
    grid->addWidget(linkedList_, 1, 2);
    auto* editEvents = NewNamed<QPushButton>(events, "bEditEvents");
    editEvents->setAutoDefault(false);
    grid->addWidget(editEvents, 2, 0, 1, 3, Qt::AlignLeft);
    pages->addTab(events, QString());

    AddDialogButtons(this, layout, LineHelpContext);
    Translate();

    name_->setText(QString::fromStdString(line.FName));
    ShowElementCombo(station_, *lists.List(Stations), LngDefaultStationItem, line.Refs.StationId);
    ShowElementCombo(port_, *lists.List(Ports), LngDefaultPortItem, line.Refs.PortId);
    ShowElementCombo(modem_, *lists.List(Modems), LngDefaultModemItem, line.Refs.ModemId);
    ShowElementCombo(restrict_, *lists.List(Restricts), LngDefaultRestrictItem, line.Refs.RestrictId);
    logFile_->setText(QString::fromStdString(line.LogFName));
    faxInbound_->setText(QString::fromStdString(line.FaxInbound));

    auto allEvents = std::make_unique<TElementColl>();
    {
        TCfgLock lock;
        if (Cfg().Events) Cfg().Events->CopyTo(*allEvents);
    }
    std::vector<int32_t> ids = line.EvtIds;
    SplitLinkedElements(std::move(allEvents), linked_, available_, ids);
    ShowEvents(0, 0);

    connect(editEvents, &QPushButton::clicked, this, [this] { EditEvents(); });
    connect(link_, &QPushButton::clicked, this, [this] { MoveSelected(false); });
    connect(unlink_, &QPushButton::clicked, this, [this] { MoveSelected(true); });
    connect(availableList_, &QListWidget::itemDoubleClicked, this, [this] { MoveSelected(false); });
    connect(linkedList_, &QListWidget::itemDoubleClicked, this, [this] { MoveSelected(true); });
    connect(new QShortcut(Qt::Key_Space, availableList_, nullptr, nullptr, Qt::WidgetShortcut),
            &QShortcut::activated, this, [this] { MoveSelected(false); });
    connect(new QShortcut(Qt::Key_Space, linkedList_, nullptr, nullptr, Qt::WidgetShortcut),
            &QShortcut::activated, this, [this] { MoveSelected(true); });
}

void TMailerLineCfgForm::ShowEvents(int availableRow, int linkedRow) {
    FillList(availableList_, available_, availableRow);
    FillList(linkedList_, linked_, linkedRow);
    link_->setEnabled(available_.Count() > 0);
    unlink_->setEnabled(linked_.Count() > 0);
}

void TMailerLineCfgForm::MoveSelected(bool fromLinked) {
    TElementColl& from = fromLinked ? linked_ : available_;
    TElementColl& to = fromLinked ? available_ : linked_;
    QListWidget* list = fromLinked ? linkedList_ : availableList_;
    if (!CollMoveItem(from, to, list->currentRow())) return;
    ShowEvents(availableList_->currentRow(), linkedList_->currentRow());
}

void TMailerLineCfgForm::EditEvents() {
    std::vector<int32_t> ids = LinkedIds();
    if (!ConfigureEvents(this)) return;
    // The events may be new, renamed or gone: both lists are made anew from the saved ones.
    auto allEvents = std::make_unique<TElementColl>();
    {
        TCfgLock lock;
        if (Cfg().Events) Cfg().Events->CopyTo(*allEvents);
    }
    linked_.FreeAll();
    available_.FreeAll();
    SplitLinkedElements(std::move(allEvents), linked_, available_, ids);
    ShowEvents(0, 0);
    eventsEdited_ = true;
}

std::vector<int32_t> TMailerLineCfgForm::LinkedIds() const {
    std::vector<int32_t> ids;
    for (int64_t i = 0; i < linked_.Count(); ++i) ids.push_back(linked_.Element(i)->Id);
    return ids;
}

void TMailerLineCfgForm::Commit() {
    line_.FName = TrimBlanks(name_->text().toStdString());
    line_.Refs.StationId = ElementComboId(station_, *lists_.List(Stations), LngDefaultStationItem);
    line_.Refs.PortId = ElementComboId(port_, *lists_.List(Ports), LngDefaultPortItem);
    line_.Refs.ModemId = ElementComboId(modem_, *lists_.List(Modems), LngDefaultModemItem);
    line_.Refs.RestrictId = ElementComboId(restrict_, *lists_.List(Restricts), LngDefaultRestrictItem);
    // A flag of the line that this dialog does not show.
    line_.Refs.Reserved &= ~uint32_t(0xFF);
    line_.LogFName = TrimBlanks(logFile_->text().toStdString());
    line_.FaxInbound = TrimBlanks(faxInbound_->text().toStdString());
    std::vector<int32_t> ids = LinkedIds();
    eventsChanged_ = eventsEdited_ || ids != line_.EvtIds;
    line_.EvtIds = std::move(ids);
}

bool EditMailerLine(TLineRec& line, const TMainCfgColl& lists, bool& eventsChanged, QWidget* parent) {
    TMailerLineCfgForm form(line, lists, parent);
    if (!RunModal(form)) return false;
    eventsChanged = form.EventsChanged();
    return true;
}
