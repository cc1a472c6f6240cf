/*
 * Edits one dial-up line on two tabs, the general fields and the linked events. The constructor
 * fills the controls from the record, and Commit is the one place that writes them back, straight
 * into the caller's record. The station, port, modem and restriction scheme are chosen by name in
 * combos but stored as element ids, so the lists must stay alive and unchanged while the dialog is
 * open.
 */
#include "dialogs/dialup/LineCfg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "config/records/CfgContainer.h"
#include "core/text/xText.h"
#include "dialogs/dialup/DialupParts.h"
#include "dialogs/events/EventLinks.h"
#include "resources/LngIds.h"

namespace {

constexpr uint32_t LineHelpContext = 1060;
// The numbers of the element lists, the same as the tabs of TDialupTab; the lines themselves are
// list 0 and are not needed here.
enum TListNo { StationList = 1, PortList = 2, ModemList = 3, RestrictList = 4 };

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
    AddLabelledRow(fields, general, "llName", name_);
    AddLabelledRow(fields, general, "llStation", station_);
    AddLabelledRow(fields, general, "llPort", port_);
    AddLabelledRow(fields, general, "llModem", modem_);
    AddLabelledRow(fields, general, "llRestrictions", restrict_);
    AddLabelledRow(fields, general, "llLogFile", logFile_);
    AddLabelledRow(fields, general, "llFaxInbound", faxInbound_);
    pages->addTab(general, QString());

    auto* events = NewNamed<QWidget>(pages, "tsEvents");
    events_ = new TEventLinks(events);
    // A push button in a dialog is an auto-default one and takes over Enter while it has the
    // focus; without this, Enter there would press this button instead of OK.
    events_->EditButton()->setAutoDefault(false);
    pages->addTab(events, QString());

    AddDialogButtons(this, layout, LineHelpContext);
    // Comes after all controls and buttons exist, as they are created without texts.
    Translate();

    name_->setText(QString::fromStdString(line.FName));
    // Each combo needs the same list number and default text here and in Commit, otherwise the
    // position would be read back as another element.
    ShowElementCombo(station_, *lists.List(StationList), LngDefaultStationItem, line.Refs.StationId);
    ShowElementCombo(port_, *lists.List(PortList), LngDefaultPortItem, line.Refs.PortId);
    ShowElementCombo(modem_, *lists.List(ModemList), LngDefaultModemItem, line.Refs.ModemId);
    ShowElementCombo(restrict_, *lists.List(RestrictList), LngDefaultRestrictItem, line.Refs.RestrictId);
    logFile_->setText(QString::fromStdString(line.LogFName));
    faxInbound_->setText(QString::fromStdString(line.FaxInbound));

    events_->Show(line.EvtIds);
}

void TMailerLineCfgForm::Commit() {
    line_.FName = TrimBlanks(name_->text().toStdString());
    line_.Refs.StationId = ElementComboId(station_, *lists_.List(StationList), LngDefaultStationItem);
    line_.Refs.PortId = ElementComboId(port_, *lists_.List(PortList), LngDefaultPortItem);
    line_.Refs.ModemId = ElementComboId(modem_, *lists_.List(ModemList), LngDefaultModemItem);
    line_.Refs.RestrictId = ElementComboId(restrict_, *lists_.List(RestrictList), LngDefaultRestrictItem);
    // A flag of the line that this dialog does not show.
    line_.Refs.Reserved &= ~uint32_t(0xFF);
    line_.LogFName = TrimBlanks(logFile_->text().toStdString());
    line_.FaxInbound = TrimBlanks(faxInbound_->text().toStdString());
    std::vector<int32_t> ids = events_->LinkedIds();
    // Must be worked out before the ids are moved into the record. Editing an event counts even
    // when the links stay the same, and so does a new order: 3, 5 against 5, 3 is a change.
    eventsChanged_ = events_->EventsEdited() || ids != line_.EvtIds;
    line_.EvtIds = std::move(ids);
}

bool EditMailerLine(TLineRec& line, const TMainCfgColl& lists, bool& eventsChanged, QWidget* parent) {
    TMailerLineCfgForm form(line, lists, parent);
    if (!RunModal(form)) return false;
    // Commit sets this flag, so it has a meaning only after the dialog was closed with OK.
    eventsChanged = form.EventsChanged();
    return true;
}
