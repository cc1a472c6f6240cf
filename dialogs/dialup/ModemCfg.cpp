/*
 * Edits a modem record: its name, command strings, expected responses, flag table and fax
 * settings. The constructor loads the string lists of the record into grids and remembers the
 * command texts as loaded. FirstBadItem checks the commands that differ from the remembered texts,
 * and Commit stores the grids and fields back into the caller's record. ShowFaxReceiver keeps the
 * fax page in step with the chosen receiver.
 */
#include "dialogs/dialup/ModemCfg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/base/LngTools.h"
#include "core/ftn/ModemCmdEnding.h"
#include "core/text/xText.h"
#include "dialogs/dialup/DialupParts.h"
#include "resources/LngIds.h"
#include "widgets/AdvGrid.h"

namespace {

constexpr uint32_t ModemHelpContext = 1090;

} // namespace

TModemEditor::TModemEditor(TModemRec& modem, QWidget* parent)
    : TCfgDialog("ModemEditor", LngFormModem, parent), modem_(modem) {
    auto* layout = new QVBoxLayout(this);
    auto* pages = NewNamed<QTabWidget>(this, "pcModem");
    layout->addWidget(pages);

    auto* general = NewNamed<QWidget>(pages, "tsGeneral");
    auto* generalLayout = new QVBoxLayout(general);
    auto* nameRow = new QFormLayout;
    name_ = NewNamed<QLineEdit>(general, "ilName");
    AddLabelledRow(nameRow, general, "llName", name_);
    generalLayout->addLayout(nameRow);
    auto* commandsLabel = NewNamed<QLabel>(general, "llCommands");
    generalLayout->addWidget(commandsLabel);
    commands_ = FixedRowsGrid(general, "gdCommands", LngModemCommandTitles, ModemCommandCount);
    // The label's key reaches the commands from the tab bar, where the editor opens.
    commandsLabel->setBuddy(commands_);
    generalLayout->addWidget(commands_);
    pages->addTab(general, QString());

    auto* responsesPage = NewNamed<QWidget>(pages, "tsResponses");
    auto* responsesLayout = new QVBoxLayout(responsesPage);
    responses_ = FixedRowsGrid(responsesPage, "gdResponses", LngModemResponseTitles, ModemResponseCount);
    responses_->RightMargin = 12;
    responsesLayout->addWidget(responses_);
    pages->addTab(responsesPage, QString());

    auto* flagsPage = NewNamed<QWidget>(pages, "tsFlags");
    auto* flagsLayout = new QVBoxLayout(flagsPage);
    flags_ = NumberedGrid(flagsPage, "gdFlags", LngModemFlagTitles, 2);
    flags_->SetColWidth(1, 140);
    flagsLayout->addWidget(flags_);
    pages->addTab(flagsPage, QString());

    auto* faxPage = NewNamed<QWidget>(pages, "tsFax");
    auto* faxLayout = new QVBoxLayout(faxPage);
    auto* receiver = NewNamed<QGroupBox>(faxPage, "rgFaxReceiver");
    auto* receiverLayout = new QVBoxLayout(receiver);
    external_ = new QRadioButton(receiver);
    internal_ = new QRadioButton(receiver);
    receiverLayout->addWidget(external_);
    receiverLayout->addWidget(internal_);
    faxLayout->addWidget(receiver);
    faxCommandBox_ = NewNamed<QGroupBox>(faxPage, "gbFaxCommand");
    auto* commandLayout = new QFormLayout(faxCommandBox_);
    faxCommand_ = NewNamed<QLineEdit>(faxCommandBox_, "ilFaxCommand");
    AddLabelledRow(commandLayout, faxCommandBox_, "llFaxCommand", faxCommand_);
    faxLayout->addWidget(faxCommandBox_);
    internalBox_ = NewNamed<QGroupBox>(faxPage, "gbInternalFax");
    auto* internalLayout = new QVBoxLayout(internalBox_);
    dte19200_ = NewNamed<QCheckBox>(internalBox_, "cbDte19200");
    internalLayout->addWidget(dte19200_);
    faxLayout->addWidget(internalBox_);
    faxLayout->addStretch();
    pages->addTab(faxPage, QString());

    AddDialogButtons(this, layout, ModemHelpContext);
    Translate();
    resize(520, 420);

    name_->setText(QString::fromStdString(modem.FName));
    // The array only borrows the list; the record goes on owning it. One list fills one data
    // column.
    TStringColl* commands[] = {modem.Commands.get()};
    LoadGrid(*commands_, commands);
    // Read back from the grid and not from the list, so that FirstBadItem compares like with like.
    // Command 0 is in row 1, below the title row.
    for (int i = 0; i < ModemCommandCount; ++i) checked_[size_t(i)] = commands_->GetCellText(1, i + 1);
    TStringColl* responses[] = {modem.Responses.get()};
    LoadGrid(*responses_, responses);
    // Two lists side by side: entry n of both makes up one row of the table, so their order here
    // must match the one in Commit.
    TStringColl* flagRows[] = {modem.FlagLists.get(), modem.FlagCmds.get()};
    LoadGrid(*flags_, flagRows);
    (modem.Options & ModemExtFax ? external_ : internal_)->setChecked(true);
    faxCommand_->setText(QString::fromStdString(modem.ExtFaxCmd));
    dte19200_->setChecked(modem.Options & ModemFaxDte19200);
    // The signal is connected only on the next line, so the first state has to be set by hand.
    ShowFaxReceiver();
    // One connection is enough: the two buttons share a parent and exclude each other, so
    // external_ toggles whichever of them is clicked.
    connect(external_, &QRadioButton::toggled, this, [this] { ShowFaxReceiver(); });
}

void TModemEditor::ShowFaxReceiver() {
    const bool external = external_->isChecked();
    faxCommandBox_->setTitle(QString::fromStdString(
        LngStr(external ? LngFaxExternalReceiverSettings : LngFaxPostProcessorSettings)));
    // Disabling the box does not clear its check mark, so Commit stores the 19200 setting for an
    // external receiver too.
    internalBox_->setEnabled(!external);
}

// Goes through the commands in order and stops at the first one refused, returning its grid as the
// place to correct.
std::optional<TBadItem> TModemEditor::FirstBadItem() {
    for (int i = 0; i < ModemCommandCount; ++i) {
        const std::string text = commands_->GetCellText(1, i + 1);
        // A text that was there when the dialog opened is not checked, so an old command does not
        // hold up OK.
        if (text == checked_[size_t(i)]) continue;
        const std::string label = Format("%s String", RowTitle(*commands_, i + 1));
        if (!CheckModemCmdEnding(TModemCmd(i), text, label, 0)) {
            // Moves the grid's cursor to the refused command; column 1 is the only data column.
            commands_->SetRow(i + 1);
            commands_->SetCol(1);
            return TBadItem{commands_, {}};
        }
        // An accepted text is remembered, so when a later command is refused, the next attempt
        // does not check this one again.
        checked_[size_t(i)] = text;
    }
    return std::nullopt;
}

void TModemEditor::Commit() {
    modem_.FName = TrimBlanks(name_->text().toStdString());
    TStringColl* commands[] = {modem_.Commands.get()};
    commands_->StoreToColls(commands);
    TStringColl* responses[] = {modem_.Responses.get()};
    responses_->StoreToColls(responses);
    TStringColl* flagRows[] = {modem_.FlagLists.get(), modem_.FlagCmds.get()};
    flags_->StoreToColls(flagRows);
    // Clears just the two bits this dialog shows and keeps the others of the record. The cast is
    // needed because ~ works on a wider integer than the eight bits of Options.
    uint8_t options = modem_.Options & uint8_t(~(ModemExtFax | ModemFaxDte19200));
    if (external_->isChecked()) options |= ModemExtFax;
    if (dte19200_->isChecked()) options |= ModemFaxDte19200;
    modem_.Options = options;
    // Stored exactly as typed, unlike the name, which loses its outer blanks.
    modem_.ExtFaxCmd = faxCommand_->text().toStdString();
}

bool EditModem(TModemRec& modem, QWidget* parent) {
    TModemEditor form(modem, parent);
    // The record is changed through the form's reference, so the result only tells whether OK was
    // chosen.
    return RunModal(form);
}
