#pragma once
// The node inspector: every setting of the configuration that concerns one FTN address in one
// dialog, for every address the configuration mentions. It edits the node wizard's records;
// OK writes them back into the configuration's lists and saves. Delete and the encrypted-link
// buttons change the configuration at once.

#include <array>
#include <map>
#include <optional>
#include <string>

#include "config/wizard/NodeWizard.h"
#include "dialogs/DlgBase.h"
#include "dialogs/daemon/OvrExplain.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The eight settings of a record, in the order of TNodeWizzardRec.
constexpr size_t NodeSettingCount = 8;
using TNodeSettings = std::array<std::string, NodeSettingCount>;

class TNodeWizzardForm : public TCfgDialog {
public:
    explicit TNodeWizzardForm(QWidget* parent = nullptr);

    TNodeWizzardColl& Nodes() { return nodes_; }

protected:
    std::optional<TBadItem> FirstBadItem() override;
    void Commit() override;

private:
    TNodeWizzardRec* Current();
    // The edits of the node shown go into its record.
    void StoreEdits();
    void ShowNode(int index);
    void ShowNodelistInfo(const TFidoAddress& addr);
    void ShowReferences(const TNodeWizzardRec& rec);
    void FillNodeList(const TFidoAddress* select);
    void NodeChanged(int index);
    // After another dialog changed the configuration: the references gathered again, and every
    // setting the user has not edited here taken afresh, so that OK does not write back what
    // that dialog replaced.
    void Regather();

    void NewNode();
    void DeleteNode();
    void EditDialup(int page);
    void EditEvents();
    void EditDaemon(int page);
    // The ways of the edit's text in the override editor; its OK writes them back as text.
    void EditOverride(QLineEdit* edit, TOvrKind kind);
    // Set (change false) or Change: a new link key for the node, saved at once.
    void SetLinkKey(bool change);
    void RemoveEncryption();
    // After an encrypted-link change: saved (or the program asked to close) and shown afresh.
    void LinksSaved();

    TNodeWizzardColl nodes_;
    // The settings of each address as last read from the configuration.
    std::map<TFidoAddress, TNodeSettings, TFidoAddrLess> gathered_;
    int shown_ = -1;

    QComboBox* node_;
    QLabel* station_;
    QLabel* sysop_;
    QLabel* location_;
    QLabel* phone_;
    QLabel* speed_;
    QLabel* flags_;
    QLabel* time_;
    QLabel* status_;
    QLineEdit* ovrDialup_;
    QLineEdit* ovrIp_;
    QLineEdit* boxIn_;
    QLineEdit* boxOut_;
    QLineEdit* pollPeriodical_;
    QLineEdit* pollExternal_;
    QLineEdit* password_;
    QLineEdit* postProc_;
    QListWidget* atoms_;
    QListWidget* akaDialup_;
    QListWidget* akaIp_;
    QListWidget* restDialup_;
    QListWidget* restIp_;
    QPushButton* delete_;
    QPushButton* encSet_;
    QPushButton* encChange_;
    QPushButton* encRemove_;
};

TNodeSettings NodeSettingsOf(const TNodeWizzardRec& rec);
void SetNodeSettings(TNodeWizzardRec& rec, const TNodeSettings& settings);

// True when closed with OK; the polls are then checked again.
bool InspectNodes(QWidget* parent = nullptr);
