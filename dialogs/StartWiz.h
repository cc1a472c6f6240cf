#pragma once
// The first-run wizard: the interface language, the station, the transport and the dialling
// properties from which the first configuration is built (StartWizAnswers). Nodes can be taken
// over from another mailer's configuration on its first page.

#include <cstdint>
#include <string>
#include <string_view>

#include "config/wizard/StartWizData.h"
#include "dialogs/DlgBase.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
struct TBinkdStation;

// 1 (Russian) for a Russian locale name such as "ru_RU", else 0 (English).
int32_t LanguageOfLocale(std::string_view localeName);

class TStartWizzardForm : public TCfgDialog {
public:
    explicit TStartWizzardForm(QWidget* parent = nullptr);

    void accept() override;
    void reject() override;
    // The answers of a finished wizard.
    const TStartWizAnswers& Answers() const { return answers_; }

protected:
    std::optional<TBadItem> FirstBadItem() override;
    void Commit() override;

private:
    void BuildTransportPage(QWidget* page);
    void BuildDialingPage(QWidget* page);
    void Retranslate();
    void Move(int step);
    void UpdateButtons();
    void LanguageChosen(int index);
    void ImportNodes();
    // The empty station fields filled from the file: how many.
    int FillStation(const TBinkdStation& station);
    void KeepLanguage();

    int pageIndex_ = 0;
    bool doneMode_ = false;
    QString nextCaption_;
    TStartWizAnswers answers_;
    TImportRecs imported_;
    // The BinkP port of an imported binkd.cfg.
    std::string binkpPort_;
    QTabWidget* pages_;
    QComboBox* language_;
    QLineEdit* stationName_;
    QLineEdit* address_;
    QLineEdit* sysop_;
    QLineEdit* location_;
    QCheckBox* dialup_;
    QCheckBox* tcpIp_;
    QLineEdit* areaCode_;
    QLineEdit* localPrefix_;
    QLineEdit* longPrefix_;
    QRadioButton* tone_;
    QRadioButton* pulse_;
    QComboBox* comPort_;
    QCheckBox* restriction_;
    QPushButton* previous_;
    QPushButton* next_;
};

// Shows the wizard modally; a finished one leaves its answers in StartWizAnswers.
void RunStartWizard();
