#pragma once
// The TCP/IP daemon's configuration: listening ports, connection limits, the assumed speed and
// the SOCKS4 proxy ("General"), the station data, AKAs, banner, restriction scheme, linked
// events, DNS domains and the TCP/IP node overrides. OK checks the tabs in a fixed order, puts
// everything into the live configuration under its lock and saves it.

#include <cstdint>
#include <memory>
#include <vector>

#include "config/records/Elements.h"
#include "config/records/NodeRecs.h"
#include "dialogs/DlgBase.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TAdvGrid;
class TEventLinks;
class TxSpinEdit;

enum class TIpCfgTab { General, Station, Aka, Banner, Restrictions, Events, Dns, Nodes };

class TIPcfgForm : public TCfgDialog {
public:
    // Page 2 shows the AKA tab, 4 the restrictions, any other the general settings.
    explicit TIPcfgForm(int page = 0, QWidget* parent = nullptr);
    ~TIPcfgForm() override;

    bool EventLinksChanged() const;

protected:
    std::optional<TBadItem> FirstBadItem() override;
    void Commit() override;

private:
    // The settings whose change takes a restart of the daemon, as they stand in the controls.
    uint32_t GeneralCrc() const;
    // The tab buttons follow the shown tab.
    void ShowTabButtons();
    void ImportOverrides();
    void SortOverrides();
    void Explain();

    std::unique_ptr<TIPNodeOvrColl> overrides_;
    uint32_t generalCrc_ = 0;
    std::vector<int32_t> openingIds_;
    int32_t socksPort_ = 0;
    bool eventLinksChanged_ = false;

    QTabWidget* pages_;
    TAdvGrid* ports_;
    TxSpinEdit* maxIn_;
    TxSpinEdit* maxOut_;
    TxSpinEdit* speed_;
    QCheckBox* socks_;
    QLineEdit* socksAddr_;
    QLineEdit* socksPortEdit_;
    TAdvGrid* station_;
    TAdvGrid* aka_;
    QPlainTextEdit* banner_;
    TAdvGrid* required_;
    TAdvGrid* forbidden_;
    TEventLinks* events_;
    TAdvGrid* dns_;
    TAdvGrid* nodes_;
    QLineEdit* auxFile_;
    QPushButton* import_;
    QPushButton* sort_;
    QPushButton* edit_;
    QPushButton* explain_;
};

// True when closed with OK; then the events (when their links changed) and the polls are told.
bool ConfigureIPDaemon(int page = 0, QWidget* parent = nullptr);
