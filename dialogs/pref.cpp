/*
 * Builds a dialog with a page of switches and a page of colours and stores both on OK. The
 * constructor copies the settings into the widgets and into colors_; from then on the colour
 * buttons change only that array, for the target chosen in the box, and ShowSwatches repaints the
 * two swatches from it. Commit writes everything back in one update, so a cancelled dialog leaves
 * the settings as they were. The language is not stored here: EditPreferences hands it to its
 * caller.
 */
#include "dialogs/pref.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "config/ini/MemVorIni.h"
#include "dialogs/DlgServices.h"
#include "dialogs/HelpContext.h"
#include "resources/LngIds.h"
#include "widgets/TColors.h"

namespace {

// Back and Fore index both the colour pairs and swatches_, so one value picks a colour and the
// button that shows it.
constexpr size_t Back = 0;
constexpr size_t Fore = 1;
constexpr uint32_t GaugeDefaultBack = 0x0000FFFF;
constexpr uint32_t GaugeDefaultFore = 0x00000000;

// The Qt parent owns the widget and deletes it, so callers may keep plain pointers.
template <typename T> T* Named(QWidget* parent, const char* name) {
    auto* widget = new T(parent);
    widget->setObjectName(name);
    return widget;
}

} // namespace

// InfoPanel leaves the switch and gets the pair at the end. The 0 there only fills the second
// place; SetTargetColors does not copy it for that target.
std::array<uint32_t, 2> DefaultColors(TColorTarget target) {
    switch (target) {
    case TColorTarget::Gauge:
        return {GaugeDefaultBack, GaugeDefaultFore};
    case TColorTarget::Logger:
        return {clBtnFace, clWindowText};
    case TColorTarget::BadWazoo:
        return {clYellow, clBlack};
    case TColorTarget::InfoPanel:
        break;
    }
    return {clLime, 0};
}

// Has the same form as DefaultColors, with the InfoPanel pair after the switch. For Logger both
// functions give the same pair, so both preset buttons have the same effect on it.
std::array<uint32_t, 2> SystemColors(TColorTarget target) {
    switch (target) {
    case TColorTarget::Gauge:
        return {clWindow, clWindowText};
    case TColorTarget::Logger:
        return {clBtnFace, clWindowText};
    case TColorTarget::BadWazoo:
        return {clWindow, clWindowText};
    case TColorTarget::InfoPanel:
        break;
    }
    return {clInfoBk, 0};
}

TPreferences::TPreferences(int32_t languageIndex, QWidget* parent)
    : TCfgDialog("Preferences", LngFormPreferences, parent) {
    SetHelpContext(this, PreferencesHelpContext);
    auto* layout = new QVBoxLayout(this);
    auto* pages = Named<QTabWidget>(this, "pcPrefs");
    auto* general = Named<QWidget>(pages, "tsGeneral");
    auto* colors = Named<QWidget>(pages, "tsColors");
    pages->addTab(general, QString());
    pages->addTab(colors, QString());
    layout->addWidget(pages);

    auto* generalLayout = new QVBoxLayout(general);
    alwaysInTray_ = Named<QCheckBox>(general, "cbAlwaysInTray");
    useSpace_ = Named<QCheckBox>(general, "cbUseSpace");
    disableHtmlHelp_ = Named<QCheckBox>(general, "cbDisableHtmlHelp");
    sessionOk_ = Named<QCheckBox>(general, "cbSessionOkFlag");
    sessionFail_ = Named<QCheckBox>(general, "cbSessionFailFlag");
    for (QCheckBox* box : {alwaysInTray_, useSpace_, disableHtmlHelp_, sessionOk_, sessionFail_})
        generalLayout->addWidget(box);
    auto* languageRow = new QFormLayout;
    language_ = Named<QComboBox>(general, "cbLanguage");
    // The two blank entries fix the valid indexes at 0 and 1; they must exist before an index can
    // be selected below.
    language_->addItems({QString(), QString()});
    languageRow->addRow(Named<QLabel>(general, "llLanguage"), language_);
    generalLayout->addLayout(languageRow);
    generalLayout->addStretch();

    auto* colorLayout = new QFormLayout(colors);
    target_ = Named<QComboBox>(colors, "cbColorTarget");
    // One entry for each TColorTarget, in the order of the enum, because Target() casts the index
    // of the box straight to it.
    target_->addItems({QString(), QString(), QString(), QString()});
    colorLayout->addRow(Named<QLabel>(colors, "llColorTarget"), target_);
    swatches_[Back] = Named<QPushButton>(colors, "pnBackColor");
    swatches_[Fore] = Named<QPushButton>(colors, "pnForeColor");
    colorLayout->addRow(Named<QLabel>(colors, "llBackColor"), swatches_[Back]);
    colorLayout->addRow(Named<QLabel>(colors, "llForeColor"), swatches_[Fore]);
    auto* presets = new QHBoxLayout;
    auto* defaults = Named<QPushButton>(colors, "bDefaultColors");
    auto* system = Named<QPushButton>(colors, "bSystemColors");
    presets->addWidget(defaults);
    presets->addWidget(system);
    colorLayout->addRow(presets);

    auto* buttons = new QHBoxLayout;
    auto* ok = Named<QPushButton>(this, "bOK");
    auto* cancel = Named<QPushButton>(this, "bCancel");
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    // The Help button has no page to show.
    buttons->addWidget(Named<QPushButton>(this, "bHelp"));
    layout->addLayout(buttons);

    // Connected only now because filling an empty box moves its index from -1 to 0 and sends this
    // signal; at that point the swatches did not exist yet.
    connect(target_, &QComboBox::currentIndexChanged, this, [this] { ShowSwatches(); });
    connect(swatches_[Back], &QPushButton::clicked, this, [this] { ChooseColor(Back); });
    connect(swatches_[Fore], &QPushButton::clicked, this, [this] { ChooseColor(Fore); });
    // The target is read at the click, so a preset applies to whatever the box shows then and
    // leaves the other targets alone.
    connect(defaults, &QPushButton::clicked, this, [this] { SetTargetColors(DefaultColors(Target())); });
    connect(system, &QPushButton::clicked, this, [this] { SetTargetColors(SystemColors(Target())); });
    connect(ok, &QPushButton::clicked, this, &TPreferences::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    Translate();

    auto ini = MemVorIni();
    alwaysInTray_->setChecked(ini->AlwaysInTray);
    useSpace_->setChecked(ini->UseSpace);
    disableHtmlHelp_->setChecked(ini->DisableHTMLHelp);
    sessionOk_->setChecked(ini->SessionOKFlag);
    sessionFail_->setChecked(ini->SessionAbortedFlag);
    // The rows follow the values of TColorTarget, as Target() is used as the index: BadWazoo is 2
    // and so the third pair. The info panel's second place is a filler.
    colors_ = {{{ini->GaugeBack, ini->GaugeFore},
                {ini->LoggerBack, ini->LoggerFore},
                {ini->BadWazooBack, ini->BadWazooFore},
                {ini->InfoPanel, 0}}};
    // Only 1 selects the second entry; any other value, such as -1 or 5, falls back to the first.
    language_->setCurrentIndex(languageIndex == 1 ? 1 : 0);
    target_->setCurrentIndex(static_cast<int>(TColorTarget::Gauge));
    // The box has stood at index 0 since its entries were added, so selecting Gauge sends no
    // change signal and the first painting has to be asked for here.
    ShowSwatches();
}

TColorTarget TPreferences::Target() const {
    // A combo box without a selection reports -1; raising it to 0 makes that Gauge and keeps the
    // index into colors_ in range.
    return static_cast<TColorTarget>(std::max(0, target_->currentIndex()));
}

int32_t TPreferences::LanguageIndex() const {
    return language_->currentIndex();
}

void TPreferences::ShowSwatches() {
    const auto& pair = colors_[static_cast<size_t>(Target())];
    for (size_t which : {Back, Fore}) {
        // Works on a copy of the button's palette, which has no effect until it is set back.
        QPalette palette = swatches_[which]->palette();
        palette.setColor(QPalette::Button, ColorOfTColor(pair[which]));
        swatches_[which]->setPalette(palette);
        swatches_[which]->setAutoFillBackground(true);
    }
    // Runs on each change of target, so the fore swatch comes back when the user leaves InfoPanel.
    swatches_[Fore]->setVisible(Target() != TColorTarget::InfoPanel);
}

void TPreferences::ChooseColor(size_t which) {
    // A reference into colors_, so the assignment below changes the array itself. If no colour was
    // chosen the old one stays.
    auto& color = colors_[static_cast<size_t>(Target())][which];
    if (std::optional<uint32_t> chosen = DlgServices().ChooseColor(color, this)) color = *chosen;
    ShowSwatches();
}

void TPreferences::SetTargetColors(const std::array<uint32_t, 2>& colors) {
    auto& pair = colors_[static_cast<size_t>(Target())];
    pair[Back] = colors[Back];
    // For InfoPanel only the back colour is taken: the default preset puts clLime there and leaves
    // the fore place as it was.
    if (Target() != TColorTarget::InfoPanel) pair[Fore] = colors[Fore];
    ShowSwatches();
}

// The literal indexes are the values of TColorTarget and must match the order in which the
// constructor filled colors_. The fore place of row 3 has no setting and is not written.
void TPreferences::Commit() {
    UpdateMemVorIni([this](TMemVorIni& ini) {
        ini.GaugeBack = colors_[0][Back];
        ini.GaugeFore = colors_[0][Fore];
        ini.LoggerBack = colors_[1][Back];
        ini.LoggerFore = colors_[1][Fore];
        ini.BadWazooBack = colors_[2][Back];
        ini.BadWazooFore = colors_[2][Fore];
        ini.InfoPanel = colors_[3][Back];
        ini.SessionOKFlag = sessionOk_->isChecked();
        ini.SessionAbortedFlag = sessionFail_->isChecked();
        ini.UseSpace = useSpace_->isChecked();
        ini.AlwaysInTray = alwaysInTray_->isChecked();
        ini.DisableHTMLHelp = disableHtmlHelp_->isChecked();
    });
}

bool EditPreferences(int32_t& languageIndex, QWidget* parent) {
    TPreferences form(languageIndex, parent);
    // On Cancel languageIndex keeps the caller's value. On OK it becomes the index of the box, so
    // a 5 passed in comes back as 0 if the user left the language alone.
    if (!RunModal(form)) return false;
    languageIndex = form.LanguageIndex();
    return true;
}
