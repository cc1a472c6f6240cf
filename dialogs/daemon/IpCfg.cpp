/*
 * Edits the IP daemon's settings in a tabbed dialog. The constructor loads the configuration into
 * grids and fields under the lock, and Commit writes them back under the lock, saves and notifies
 * the main window. FirstBadItem has to succeed before Commit, because it also sets socksPort_ and
 * runs the grid conversion on overrides_, which Commit takes over. Two snapshots from opening,
 * generalCrc_ and openingIds_, tell at the end whether to ask for a daemon restart and whether the
 * event links changed.
 */
#include "dialogs/daemon/IpCfg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "config/imports/ImportOp.h"
#include "config/records/CfgContainer.h"
#include "config/rules/GridChecks.h"
#include "config/rules/OverrideGrid.h"
#include "config/rules/Restrict.h"
#include "config/rules/RestrictExplain.h"
#include "config/store/CfgStore.h"
#include "core/base/LngTools.h"
#include "core/base/MessageIds.h"
#include "core/base/Notices.h"
#include "core/ftn/AddressMasks.h"
#include "core/ftn/FidoAddrColl.h"
#include "core/io/Crc.h"
#include "core/text/xText.h"
#include "dialogs/daemon/DisplayInfo.h"
#include "dialogs/daemon/OvrExplain.h"
#include "dialogs/dialup/DialupParts.h"
#include "dialogs/events/EventLinks.h"
#include "dialogs/events/EventsCfg.h"
#include "engine/Mailer.h"
#include "engine/events/ActiveEvents.h"
#include "resources/LngIds.h"
#include "widgets/AdvGrid.h"
#include "widgets/xSpinEdit.h"

namespace {

constexpr uint32_t IpCfgHelpContext = 1240;
constexpr int PortRows = 3;
constexpr int StationRows = 6;
// Row of gdStation whose text FirstBadItem checks as an address list; it must follow the order of
// the row titles.
constexpr int AddressListRow = 2;

// Indexed by TIpCfgTab. The constructor adds the pages in this same order, and current tab numbers
// are compared with the enum, so the names, the enum and the calls of NewPage must be kept in
// step.
const char* const IpPageNames[] = {"tsGeneral",      "tsStation", "tsAKA", "tsBanner",
                                   "tsRestrictions", "tsEvents",  "tsDNS", "tsNodes"};

TxSpinEdit* NewSpin(QWidget* parent, const char* name, int32_t min, int32_t max, int32_t increment) {
    auto* spin = NewNamed<TxSpinEdit>(parent, name);
    spin->MinValue = min;
    spin->MaxValue = max;
    spin->Increment = increment;
    return spin;
}

// Forces the number into the control's range, and this value is both stored and compared: 5000 in
// seMaxIn counts as 4096.
int32_t SpinValue(const TxSpinEdit* spin) {
    return std::clamp(spin->Value(), spin->MinValue, spin->MaxValue);
}

// Creates the section on first use, so Commit can write into a configuration that lacks it.
template <typename T> T& Ensure(std::unique_ptr<T>& slot) {
    if (!slot) slot = std::make_unique<T>();
    return *slot;
}

// The SOCKS port as typed, blanks and tabs around it ignored.
std::string SocksPortText(const QLineEdit* edit) {
    std::string text = edit->text().toStdString();
    const size_t first = text.find_first_not_of(" \t");
    // Nothing but blanks: substr would throw on npos. Otherwise " 1080\t" has its first character
    // at 1 and its last at 4, and 4 - 1 + 1 gives the four characters "1080".
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

QWidget* NewPage(QTabWidget* pages, TIpCfgTab tab) {
    auto* page = NewNamed<QWidget>(pages, IpPageNames[int(tab)]);
    pages->addTab(page, QString());
    return page;
}

} // namespace

TIPcfgForm::TIPcfgForm(int page, QWidget* parent)
    : TCfgDialog("IPcfgForm", LngFormIpDaemonConfig, parent), overrides_(std::make_unique<TIPNodeOvrColl>()) {
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    pages_ = NewNamed<QTabWidget>(this, "pcIP");
    body->addWidget(pages_, 1);

    auto* general = NewPage(pages_, TIpCfgTab::General);
    auto* generalLayout = new QVBoxLayout(general);
    auto* portsLabel = NewNamed<QLabel>(general, "llInPorts");
    generalLayout->addWidget(portsLabel);
    ports_ = FixedRowsGrid(general, "gdPorts", LngIpPortRows, PortRows);
    // The label's key reaches the ports from the tab bar, where the dialog opens.
    portsLabel->setBuddy(ports_);
    LngGridColTitles(ports_->CellSetter(), LngIpPortTitles);
    ports_->horizontalHeader()->show();
    generalLayout->addWidget(ports_);
    auto* limits = NewNamed<QGroupBox>(general, "gbMaxConnections");
    auto* limitsLayout = new QFormLayout(limits);
    maxIn_ = NewSpin(limits, "seMaxIn", 0, 4096, 4);
    maxOut_ = NewSpin(limits, "seMaxOut", 0, 1024, 1);
    AddLabelledRow(limitsLayout, limits, "llMaxIn", maxIn_);
    AddLabelledRow(limitsLayout, limits, "llMaxOut", maxOut_);
    generalLayout->addWidget(limits);
    auto* speedRow = new QFormLayout;
    speed_ = NewSpin(general, "seAssumeSpeed", 30, 99999999, 300);
    speed_->setMaxLength(9);
    AddLabelledRow(speedRow, general, "llAssumeSpeed", speed_);
    generalLayout->addLayout(speedRow);
    socks_ = NewNamed<QCheckBox>(general, "cbSocks");
    generalLayout->addWidget(socks_);
    auto* socksRow = new QFormLayout;
    socksAddr_ = NewNamed<QLineEdit>(general, "ilSocksAddress");
    socksPortEdit_ = NewNamed<QLineEdit>(general, "ilSocksPort");
    AddLabelledRow(socksRow, general, "llSocksAddress", socksAddr_);
    AddLabelledRow(socksRow, general, "llSocksPort", socksPortEdit_);
    generalLayout->addLayout(socksRow);
    generalLayout->addStretch();

    auto* stationPage = NewPage(pages_, TIpCfgTab::Station);
    station_ = FixedRowsGrid(stationPage, "gdStation", LngIpStationTitles, StationRows);
    (new QVBoxLayout(stationPage))->addWidget(station_);

    auto* akaPage = NewPage(pages_, TIpCfgTab::Aka);
    aka_ = NumberedGrid(akaPage, "gdAKA", LngIpAkaTitles, 2);
    (new QVBoxLayout(akaPage))->addWidget(aka_);

    auto* bannerPage = NewPage(pages_, TIpCfgTab::Banner);
    banner_ = NewNamed<QPlainTextEdit>(bannerPage, "mBanner");
    (new QVBoxLayout(bannerPage))->addWidget(banner_);

    auto* restrictPage = NewPage(pages_, TIpCfgTab::Restrictions);
    auto* restrictLayout = new QVBoxLayout(restrictPage);
    required_ = NumberedGrid(restrictPage, "gdRequired", 0, 1);
    forbidden_ = NumberedGrid(restrictPage, "gdForbidden", 0, 1);
    restrictLayout->addWidget(NewNamed<QLabel>(restrictPage, "llRequired"));
    restrictLayout->addWidget(required_);
    restrictLayout->addWidget(NewNamed<QLabel>(restrictPage, "llForbidden"));
    restrictLayout->addWidget(forbidden_);

    events_ = new TEventLinks(NewPage(pages_, TIpCfgTab::Events));

    auto* dnsPage = NewPage(pages_, TIpCfgTab::Dns);
    dns_ = NumberedGrid(dnsPage, "gdDNS", LngIpDnsTitles, 2);
    (new QVBoxLayout(dnsPage))->addWidget(dns_);

    auto* nodesPage = NewPage(pages_, TIpCfgTab::Nodes);
    auto* nodesLayout = new QVBoxLayout(nodesPage);
    nodes_ = NumberedGrid(nodesPage, "gdNodes", LngIpOvrGridTitles, 2);
    nodes_->SetColWidth(1, 120);
    nodesLayout->addWidget(nodes_);
    auto* auxRow = new QFormLayout;
    auxFile_ = NewNamed<QLineEdit>(nodesPage, "ilAuxFile");
    AddLabelledRow(auxRow, nodesPage, "llAuxFile", auxFile_);
    nodesLayout->addLayout(auxRow);

    auto* buttons = new QVBoxLayout;
    import_ = NewNamed<QPushButton>(this, "bImport");
    sort_ = NewNamed<QPushButton>(this, "bSort");
    edit_ = NewNamed<QPushButton>(this, "bEdit");
    explain_ = NewNamed<QPushButton>(this, "bExplain");
    for (QPushButton* button : {import_, sort_, edit_, explain_}) {
        // Otherwise a focused button would become the one Enter presses, in place of the dialog's
        // default.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    body->addLayout(buttons);
    layout->addLayout(body);
    AddDialogButtons(this, layout, IpCfgHelpContext);
    // F1 anywhere in the dialog is its Help button.
    connect(new QShortcut(Qt::Key_F1, this), &QShortcut::activated, this,
            [this] { findChild<QPushButton*>("bHelp")->click(); });
    Translate();
    resize(640, 440);

    {
        // The lock covers the reading only; the dialog then stays open without holding it.
        TCfgLock lock;
        const TCfgContainer& cfg = Cfg();
        // Without this section the grids, limits and banner stay as the widgets were created.
        if (const TIPRec* ip = cfg.IPData.get()) {
            TStringColl* ports[] = {ip->Ports.get()};
            LoadGrid(*ports_, ports);
            TStringColl* stationData[] = {ip->Data.get()};
            LoadGrid(*station_, stationData);
            TStringColl* required[] = {ip->Restrict->Required.get()};
            LoadGrid(*required_, required);
            TStringColl* forbidden[] = {ip->Restrict->Forbidden.get()};
            LoadGrid(*forbidden_, forbidden);
            maxIn_->SetValue(ip->MaxIn);
            maxOut_->SetValue(ip->MaxOut);
            speed_->SetValue(ip->SpeedAssumption);
            banner_->setPlainText(QString::fromStdString(ip->Banner));
        }
        TIpAkaCollA akaA;
        TIpAkaCollB akaB;
        // Each table is a pair of parallel collections, one per column; a missing one is replaced
        // by an empty local so that LoadGrid gets both.
        TStringColl* akas[] = {cfg.IpAkaA ? cfg.IpAkaA.get() : &akaA, cfg.IpAkaB ? cfg.IpAkaB.get() : &akaB};
        LoadGrid(*aka_, akas);
        TIpDomCollA domA;
        TIpDomCollB domB;
        TStringColl* doms[] = {cfg.IpDomA ? cfg.IpDomA.get() : &domA, cfg.IpDomB ? cfg.IpDomB.get() : &domB};
        LoadGrid(*dns_, doms);
        // overrides_ is still empty here and stands in for a missing list.
        const TAbsNodeOvrColl& ovrs = cfg.IPNodeOvrs ? *cfg.IPNodeOvrs : *overrides_;
        auxFile_->setText(QString::fromStdString(TrimBlanks(ovrs.AuxFile)));
        OvrCollToGrid(ovrs, *nodes_);
        const TProxyData proxy = cfg.Proxy ? *cfg.Proxy : TProxyData{};
        socks_->setChecked(proxy.Use);
        socksAddr_->setText(QString::fromStdString(proxy.Addr));
        socksPortEdit_->setText(QString::number(proxy.Port));
        if (cfg.IpEvtIds) openingIds_ = cfg.IpEvtIds->Ids;
    }
    events_->Show(openingIds_);
    // Taken from the widgets after loading, not from the configuration, so that Commit compares
    // like with like: a stored limit outside the range is clamped in both sums.
    generalCrc_ = GeneralCrc();

    auto followSocks = [this] {
        socksAddr_->setEnabled(socks_->isChecked());
        socksPortEdit_->setEnabled(socks_->isChecked());
    };
    // Called once by hand, because the box got its state before the signal was connected.
    followSocks();
    connect(socks_, &QCheckBox::toggled, this, followSocks);
    // Only these two tabs can be asked for; any other number opens General.
    const TIpCfgTab shown = page == int(TIpCfgTab::Aka)            ? TIpCfgTab::Aka
                            : page == int(TIpCfgTab::Restrictions) ? TIpCfgTab::Restrictions
                                                                   : TIpCfgTab::General;
    pages_->setCurrentIndex(int(shown));
    // Shown on every tab from the first on, the one it opens on included.
    ShowTabButtons();
    connect(pages_, &QTabWidget::currentChanged, this, [this] { ShowTabButtons(); });

    connect(import_, &QPushButton::clicked, this, [this] { ImportOverrides(); });
    connect(sort_, &QPushButton::clicked, this, [this] { SortOverrides(); });
    connect(edit_, &QPushButton::clicked, this,
            [this] { (void)EditOverrideRow(*overrides_, *nodes_, TOvrKind::Ip, this); });
    connect(explain_, &QPushButton::clicked, this, [this] { Explain(); });
}

TIPcfgForm::~TIPcfgForm() = default;

// Sums up the settings whose change brings the restart notice: ports, both limits and the SOCKS
// fields. Each result seeds the next, so the order matters, and opening and Commit share this
// method to get comparable sums. The SOCKS texts go in as typed, so an added blank already counts
// as a change. Station data, speed, banner and the other tabs are left out.
uint32_t TIPcfgForm::GeneralCrc() const {
    TInPortsColl ports;
    TStringColl* cols[] = {&ports};
    ports_->StoreToColls(cols);
    uint32_t crc = ports.CalcCrc(uint32_t(-1));
    crc = Crc32OfInt(uint32_t(SpinValue(maxIn_)), crc);
    crc = Crc32OfInt(uint32_t(SpinValue(maxOut_)), crc);
    crc = Crc32OfInt(socks_->isChecked() ? 1 : 0, crc);
    crc = Crc32OfStr(socksPortEdit_->text().toStdString(), crc);
    return Crc32OfStr(socksAddr_->text().toStdString(), crc);
}

// Complete only after Commit, which sets eventLinksChanged_; edits reported by events_ count as
// well, even with the same links.
bool TIPcfgForm::EventLinksChanged() const {
    return eventLinksChanged_ || events_->EventsEdited();
}

void TIPcfgForm::ShowTabButtons() {
    const int tab = pages_->currentIndex();
    for (QPushButton* button : {import_, sort_, edit_}) button->setVisible(tab == int(TIpCfgTab::Nodes));
    explain_->setVisible(tab == int(TIpCfgTab::Restrictions));
}

// Requires the whole dialog to be valid, not just the Nodes tab: FirstBadItem runs the checks of
// the other tabs too, and passes the grid and overrides_ through the conversion before the import
// works on both.
void TIPcfgForm::ImportOverrides() {
    if (std::optional<TBadItem> bad = FirstBadItem()) {
        // Either part may be missing: several checks return an item with an empty message, and
        // then no error is shown here.
        if (bad->Item) BringForward(bad->Item);
        if (!bad->Message.empty()) ShowError(bad->Message);
        return;
    }
    DoImportOp(*overrides_, *nodes_, false, false);
}

void TIPcfgForm::SortOverrides() {
    SortOverrideGrid(*overrides_, *nodes_, false);
}

void TIPcfgForm::Explain() {
    // What the grids hold now, checked or not: the explanation names what is wrong.
    TRestrictionData scheme;
    // Filled into a scratch scheme, so the configuration is not touched by an explanation.
    TStringColl* required[] = {scheme.Required.get()};
    required_->StoreToColls(required);
    TStringColl* forbidden[] = {scheme.Forbidden.get()};
    forbidden_->StoreToColls(forbidden);
    TStringColl text;
    ExplainRestriction(text, scheme);
    ShowInfoText(LngStr(LngIpRestrictCaption), text);
}

// Checks station addresses, restrictions, AKAs, DNS masks, node overrides and the SOCKS port in
// that order and stops at the first failure, so the later steps have not run when an item is
// returned. Only nullopt means that overrides_ and socksPort_ are ready for Commit.
std::optional<TBadItem> TIPcfgForm::FirstBadItem() {
    if (!CheckAddrList(station_->GetCellText(1, AddressListRow), 0)) return TBadItem{station_, {}};
    const std::pair<TAdvGrid*, const char*> restrictions[] = {{required_, "Required"},
                                                              {forbidden_, "Forbidden"}};
    for (const auto& [grid, field] : restrictions) {
        // Read into a temporary, as the stored restrictions are to change only in Commit.
        TStringColl lines;
        TStringColl* cols[] = {&lines};
        grid->StoreToColls(cols);
        TStringColl errors;
        if (!ValidRestrictLines(lines, &errors, TRestrictionScope::Daemon))
            return TBadItem{grid, FormatLng(LngIpInvalidField, field, TrimBlanks(errors.JoinChar('\n')))};
    }
    if (!ValidAkaGrid(*aka_)) return TBadItem{aka_, {}};
    for (int r = dns_->FixedRows(); r < dns_->RowCount(); ++r)
        if (!CheckAddrMaskList(TrimBlanks(dns_->GetCellText(1, r)), 0)) {
            // Puts the grid's cursor on the failing row, so the user lands on the entry to
            // correct.
            dns_->SetRow(r);
            dns_->SetCol(1);
            return TBadItem{dns_, {}};
        }
    // This check is also the conversion: Commit does not read nodes_ itself and takes what is in
    // overrides_.
    if (!GridToOvrColl(*overrides_, *nodes_, 0, false)) return TBadItem{nodes_, {}};
    const std::string portText = SocksPortText(socksPortEdit_);
    const uint32_t port = DecToInt(portText);
    // "0" and "70000" are refused; 1 and 65535 are the outermost accepted values. The SOCKS box is
    // not consulted, so the port must be valid even with it off.
    if (port < 1 || port > 65535)
        return TBadItem{socksPortEdit_, Format("Valus of Socks Port (%s) is not valid",
                                               portText.empty() ? "EMPTY" : portText)};
    socksPort_ = int32_t(port);
    return std::nullopt;
}

void TIPcfgForm::Commit() {
    {
        // Ends with this block: saving and the restart notice come after it, so a message waiting
        // for the user does not keep this lock held.
        TCfgLock lock;
        TCfgContainer& cfg = Cfg();
        TIPRec& ip = Ensure(cfg.IPData);
        TStringColl* ports[] = {ip.Ports.get()};
        ports_->StoreToColls(ports);
        TStringColl* stationData[] = {ip.Data.get()};
        station_->StoreToColls(stationData);
        TStringColl* akas[] = {&Ensure(cfg.IpAkaA), &Ensure(cfg.IpAkaB)};
        aka_->StoreToColls(akas);
        TStringColl* doms[] = {&Ensure(cfg.IpDomA), &Ensure(cfg.IpDomB)};
        dns_->StoreToColls(doms);
        TStringColl* required[] = {ip.Restrict->Required.get()};
        required_->StoreToColls(required);
        TStringColl* forbidden[] = {ip.Restrict->Forbidden.get()};
        forbidden_->StoreToColls(forbidden);
        ip.MaxIn = SpinValue(maxIn_);
        ip.MaxOut = SpinValue(maxOut_);
        ip.SpeedAssumption = SpinValue(speed_);
        ip.Banner = banner_->toPlainText().toStdString();

        overrides_->AuxFile = TrimBlanks(auxFile_->text().toStdString());
        // Hands over the new overrides without copying them; the old collection goes to the form
        // and is freed with it, after the lock is released.
        std::swap(cfg.IPNodeOvrs, overrides_);

        std::vector<int32_t> ids = events_->LinkedIds();
        // Compared as sequences, so the same ids in another order count as changed.
        if (ids != openingIds_) eventLinksChanged_ = true;
        Ensure(cfg.IpEvtIds).Ids = std::move(ids);

        TProxyData& proxy = Ensure(cfg.Proxy);
        proxy.Use = socks_->isChecked();
        proxy.Addr = socksAddr_->text().toStdString();
        proxy.Port = socksPort_;
    }
    SaveConfig(0);
    // The notice needs both a running daemon and a change in what GeneralCrc covers; a new banner
    // alone brings none.
    if (DaemonRunning() && GeneralCrc() != generalCrc_) ShowInfo(LngStr(LngIpRestartDaemon));
    PostMainMsg(WM_IMPORT_IP_OVERRIDES);
}

// A cancelled dialog returns false and posts nothing from here. After OK the form still exists, so
// its record of changed event links can be read before the message to revalidate the polls goes
// out.
bool ConfigureIPDaemon(int page, QWidget* parent) {
    TIPcfgForm form(page, parent);
    if (!RunModal(form)) return false;
    if (form.EventLinksChanged()) SetEventsChanged();
    PostMainMsg(WM_REVALIDATE_POLLS);
    return true;
}
