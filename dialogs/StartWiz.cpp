/*
 * Collects the answers for a first configuration on two pages and leaves them in StartWizAnswers.
 * pageIndex_ and the dial-up box decide through UpdateButtons whether the Next button moves on or
 * finishes; without dial-up the first page is also the last. On finishing, FirstBadItem builds
 * answers_ from the fields and Commit publishes it. Imports may be repeated before that: they
 * gather records in imported_ and fill empty station fields. The chosen language is stored on
 * finishing and on cancelling alike.
 */
#include "dialogs/StartWiz.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "config/imports/AlienCfg.h"
#include "config/imports/BinkdStation.h"
#include "config/imports/ImportOp.h"
#include "config/store/CfgStore.h"
#include "core/base/xBase.h"
#include "core/ftn/xFido.h"
#include "core/text/xText.h"
#include "dialogs/DlgServices.h"
#include "dialogs/HelpContext.h"
#include "dialogs/Import.h"
#include "resources/LngIds.h"

namespace {

constexpr int ComPortCount = 32;
constexpr int DefaultComPort = 1; // COM2
constexpr int LastPageIndex = 2;

template <typename T> T* Named(QWidget* parent, const char* name) {
    auto* widget = new T(parent);
    widget->setObjectName(name);
    return widget;
}

QLabel* Label(QWidget* parent, const char* name) {
    return Named<QLabel>(parent, name);
}

std::string Trimmed(const QLineEdit* edit) {
    return edit->text().trimmed().toStdString();
}

} // namespace

// The result doubles as the index in the language box and as the number handed to SetLanguage, so
// the order of the box's items must match. "ru_RU" gives 1; "en_US" and an empty name give 0.
int32_t LanguageOfLocale(std::string_view localeName) {
    return localeName.starts_with("ru") ? 1 : 0;
}

TStartWizzardForm::TStartWizzardForm(QWidget* parent)
    : TCfgDialog("StartWizzardForm", LngFormStartWizard, parent) {
    SetHelpContext(this, StartWizardHelpContext);
    auto* layout = new QVBoxLayout(this);
    pages_ = Named<QTabWidget>(this, "pcWizard");
    // Pages change through the buttons; the tab texts still serve as window titles in Move.
    pages_->tabBar()->hide();
    auto* transport = Named<QWidget>(pages_, "tsTransport");
    auto* dialing = Named<QWidget>(pages_, "tsDialing");
    pages_->addTab(transport, QString());
    pages_->addTab(dialing, QString());
    BuildTransportPage(transport);
    BuildDialingPage(dialing);
    layout->addWidget(pages_);

    auto* buttons = new QHBoxLayout;
    previous_ = Named<QPushButton>(this, "bPrevious");
    next_ = Named<QPushButton>(this, "bNext");
    auto* cancel = Named<QPushButton>(this, "bCancel");
    next_->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(previous_);
    buttons->addWidget(next_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(previous_, &QPushButton::clicked, this, [this] { Move(-1); });
    // doneMode_ is read at the click, so one button serves as both Next and Done.
    connect(next_, &QPushButton::clicked, this, [this] { doneMode_ ? accept() : Move(1); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(dialup_, &QCheckBox::clicked, this, [this] { UpdateButtons(); });

    const int32_t language = LanguageOfLocale(QLocale::system().name().toStdString());
    // Set before the signal is connected, so LanguageChosen does not run; SetLanguage is called by
    // hand and the single Retranslate at the end does the rest.
    language_->setCurrentIndex(language);
    SetLanguage(language);
    connect(language_, &QComboBox::currentIndexChanged, this, [this](int index) { LanguageChosen(index); });
    comPort_->setCurrentIndex(DefaultComPort);
    Retranslate();
}

void TStartWizzardForm::BuildTransportPage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    auto* languageRow = new QFormLayout;
    language_ = Named<QComboBox>(page, "cbWizLanguage");
    // Each language in its own name: the user may not read the other one.
    language_->addItems({"English", QString::fromUtf8("Русский")});
    languageRow->addRow(Label(page, "llLanguage"), language_);
    layout->addLayout(languageRow);

    auto* station = Named<QGroupBox>(page, "gbStation");
    auto* fields = new QFormLayout(station);
    stationName_ = Named<QLineEdit>(station, "eStationName");
    address_ = Named<QLineEdit>(station, "eAddress");
    sysop_ = Named<QLineEdit>(station, "eSysop");
    location_ = Named<QLineEdit>(station, "eLocation");
    fields->addRow(Label(station, "llStationName"), stationName_);
    fields->addRow(Label(station, "llAddress"), address_);
    fields->addRow(Label(station, "llSysop"), sysop_);
    fields->addRow(Label(station, "llLocation"), location_);
    layout->addWidget(station);

    auto* group = Named<QGroupBox>(page, "gbTransport");
    auto* boxes = new QVBoxLayout(group);
    dialup_ = Named<QCheckBox>(group, "cbDialup");
    tcpIp_ = Named<QCheckBox>(group, "cbTcpIp");
    dialup_->setChecked(true);
    tcpIp_->setChecked(true);
    boxes->addWidget(dialup_);
    boxes->addWidget(tcpIp_);
    layout->addWidget(group);

    auto* import = Named<QPushButton>(page, "bImport");
    connect(import, &QPushButton::clicked, this, [this] { ImportNodes(); });
    layout->addWidget(import);
    layout->addStretch();
}

void TStartWizzardForm::BuildDialingPage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    auto* group = Named<QGroupBox>(page, "gbDialing");
    auto* fields = new QFormLayout(group);
    areaCode_ = Named<QLineEdit>(group, "eAreaCode");
    localPrefix_ = Named<QLineEdit>(group, "eLocalPrefix");
    longPrefix_ = Named<QLineEdit>(group, "eLongPrefix");
    fields->addRow(Label(group, "llAreaCode"), areaCode_);
    fields->addRow(Label(group, "llLocalPrefix"), localPrefix_);
    fields->addRow(Label(group, "llLongPrefix"), longPrefix_);

    auto* dialUsing = Named<QGroupBox>(group, "rgDialUsing");
    auto* radios = new QVBoxLayout(dialUsing);
    tone_ = Named<QRadioButton>(dialUsing, "rbTone");
    pulse_ = Named<QRadioButton>(dialUsing, "rbPulse");
    pulse_->setChecked(true);
    radios->addWidget(tone_);
    radios->addWidget(pulse_);
    fields->addRow(dialUsing);

    comPort_ = Named<QComboBox>(group, "cbComPort");
    // The item's index is the port number stored in the answers, counted from 0.
    for (int i = 0; i < ComPortCount; ++i) comPort_->addItem(QString::fromStdString(ComPortName(i)));
    // A label shows its "&" as a key to the box only with a buddy; without one it prints it.
    QLabel* comPortLabel = Label(group, "llComPort");
    comPortLabel->setBuddy(comPort_);
    fields->addRow(comPortLabel, comPort_);
    restriction_ = Named<QCheckBox>(group, "cbRestriction");
    restriction_->setChecked(true);
    fields->addRow(restriction_);
    layout->addWidget(group);
    layout->addStretch();
}

// The Next caption has to be saved right after Translate and before Move(0), which stays on the
// current page but renews the title and lets UpdateButtons replace the caption with Done.
void TStartWizzardForm::Retranslate() {
    Translate();
    nextCaption_ = next_->text();
    Move(0);
}

void TStartWizzardForm::LanguageChosen(int index) {
    SetLanguage(index);
    Retranslate();
}

void TStartWizzardForm::Move(int step) {
    pageIndex_ = std::clamp(pageIndex_ + step, 0, LastPageIndex);
    if (pageIndex_ == 0) pages_->setCurrentIndex(0);
    if (pageIndex_ == 1) {
        pages_->setCurrentIndex(1);
        areaCode_->setFocus();
    }
    // Read after the switch, so the title belongs to the page now shown.
    setWindowTitle(pages_->tabText(pages_->currentIndex()));
    UpdateButtons();
}

void TStartWizzardForm::UpdateButtons() {
    // With dial-up off the second page has nothing to ask, so Next becomes Done on the first page
    // already; ticking the box turns it back.
    doneMode_ = pageIndex_ == 1 || !dialup_->isChecked();
    next_->setText(doneMode_ ? QString::fromStdString(LngStr(LngWizardDone)) : nextCaption_);
    previous_->setEnabled(pageIndex_ > 0);
}

// Cancelling the chooser or the file dialog changes nothing. Records are added only after the
// import succeeded; a failed one shows its error and leaves imported_ as it was.
void TStartWizzardForm::ImportNodes() {
    const int32_t kind = ChooseImport(LngStr(LngImportConfiguration), 1, this);
    if (kind == 0) return;
    const std::string file =
        DlgServices().ChooseOpenFile(LngStr(LngImportConfiguration), ImportFileFilter(kind), this);
    if (file.empty()) return;
    // Station data is taken first so that an address from this very file can supply the default
    // zone below: with "2:5020/100" in the field, the default zone becomes 2. For the other kinds
    // nothing is filled.
    const int filled = kind == int32_t(TImportKind::BinkD) ? FillStation(ReadBinkdStation(file)) : 0;
    TImportDefaultAddr def = InitialImportAddr();
    // Partial addresses of the file belong to the station's own zone once it is known.
    if (auto own = AddrListFromStr(Trimmed(address_)); own && own->Count() > 0)
        def.Addr.Zone = own->Addr(0).Zone;
    TImportRecs recs;
    std::string error;
    if (!DoImportAlienCfg(file, recs, kind, def, &error)) {
        ShowError(error);
        return;
    }
    // A second import adds to the first; equal records are not merged here.
    imported_.insert(imported_.end(), recs.begin(), recs.end());
    // A file that gave only the station's own data shows it in the fields it filled.
    if (!recs.empty() || filled == 0)
        ShowTimedNotice(FormatLng(LngItemsImported, static_cast<int64_t>(recs.size())));
}

int TStartWizzardForm::FillStation(const TBinkdStation& station) {
    // What the user typed stays.
    int filled = 0;
    auto fill = [&filled](QLineEdit* edit, const std::string& value) {
        if (!edit->text().trimmed().isEmpty() || value.empty()) return;
        edit->setText(QString::fromStdString(value));
        ++filled;
    };
    fill(address_, station.Addresses);
    fill(stationName_, station.Name);
    fill(sysop_, station.Sysop);
    fill(location_, station.Location);
    // The first import that has a port wins. It is not counted in the result, as no field shows
    // it.
    if (binkpPort_.empty()) binkpPort_ = station.Port;
    return filled;
}

// Checks the fields and builds answers_ in the same pass, starting from an empty one so that
// nothing of an earlier attempt remains. With dial-up off the dialing fields are neither checked
// nor copied, and DialProps keeps its default. Phone prefixes come before the address, so a bad
// prefix is reported first.
std::optional<TBadItem> TStartWizzardForm::FirstBadItem() {
    answers_ = TStartWizAnswers{};
    answers_.TcpIp = tcpIp_->isChecked();
    if (dialup_->isChecked()) {
        TSartWizDialProps dial;
        dial.AreaCode = Trimmed(areaCode_);
        dial.LocalPrefix = Trimmed(localPrefix_);
        dial.LongDistancePrefix = Trimmed(longPrefix_);
        dial.ComPort = static_cast<uint8_t>(comPort_->currentIndex());
        dial.ToneDial = tone_->isChecked();
        dial.SetRestriction = restriction_->isChecked();
        for (QLineEdit* edit : {areaCode_, localPrefix_, longPrefix_}) {
            if (IsValidPhonePrefix(Trimmed(edit))) continue;
            // The index follows the field being reported, so that the buttons fit the page that
            // holds it.
            pageIndex_ = 1;
            UpdateButtons();
            return TBadItem{edit, FormatLng(LngBadPhonePrefix, Trimmed(edit))};
        }
        answers_.DialProps = dial;
    }
    const std::string addresses = Trimmed(address_);
    std::string error;
    if (addresses.empty()) error = LngStr(LngWizardNeedsAddress);
    // If the parser fails without giving a text, the address list itself becomes the message, so
    // that a failure is not taken for success below.
    if (error.empty() && !ParseAddrListMsg(addresses, &error)) error = error.empty() ? addresses : error;
    if (!error.empty()) {
        pageIndex_ = 0;
        UpdateButtons();
        return TBadItem{address_, error};
    }
    answers_.Addresses = addresses;
    answers_.StationName = Trimmed(stationName_);
    answers_.Sysop = Trimmed(sysop_);
    answers_.Location = Trimmed(location_);
    answers_.BinkpPort = binkpPort_;
    answers_.Imported = imported_;
    return std::nullopt;
}

void TStartWizzardForm::Commit() {
    StartWizAnswers = answers_;
}

void TStartWizzardForm::KeepLanguage() {
    SetIniLanguage(language_->currentIndex());
}

// The language is stored before the base class runs, so it is kept even if a bad field stops the
// wizard from closing.
void TStartWizzardForm::accept() {
    KeepLanguage();
    TCfgDialog::accept();
}

void TStartWizzardForm::reject() {
    KeepLanguage();
    // After a cancel no answers remain, not even those of an earlier run.
    StartWizAnswers.reset();
    QDialog::reject();
}

void RunStartWizard() {
    TStartWizzardForm form;
    RunModal(form);
}
