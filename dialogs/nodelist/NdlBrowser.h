#pragma once
// The nodelist browser: the compiled nodelist as a tree of zones, regions, nets, hubs, nodes and
// points, built as the user opens it, the fields of the chosen node, and a search line that
// opens the tree down to the address typed. Every read of the nodelist holds its lock for that
// read only, so a compilation and the browser exclude each other.

#include <map>
#include <optional>

#include "core/ftn/xFido.h"
#include "dialogs/DlgBase.h"

class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

class TNodelistBrowser : public TCfgDialog {
public:
    explicit TNodelistBrowser(const TFidoAddress* start = nullptr, QWidget* parent = nullptr);

    // The address of the details panel; nothing when no node is shown.
    std::optional<TFidoAddress> ShownAddress() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct TAddrLess {
        bool operator()(const TFidoAddress& a, const TFidoAddress& b) const {
            return CompareFidoAddr(a, b) < 0;
        }
    };

    // The first showing: the zones, or the notice that there is no compiled nodelist.
    void FirstShown();
    QTreeWidgetItem* NewItem(const TFidoNode& node);
    void Expand(QTreeWidgetItem* item);
    void Collapse(QTreeWidgetItem* item);
    void Forget(QTreeWidgetItem* item);
    void ShowDetails(QTreeWidgetItem* item);
    void SearchChanged();
    // Opens the tree down to node and selects it.
    void OpenPathTo(const TFidoNode& node);

    std::string start_;
    bool shown_ = false;
    // The item that shows each address; an item's children are made when it is opened.
    std::map<TFidoAddress, QTreeWidgetItem*, TAddrLess> items_;
    QTreeWidget* tree_;
    QLineEdit* search_;
    QLabel* address_;
    QLabel* station_;
    QLabel* sysop_;
    QLabel* location_;
    QLabel* phone_;
    QLabel* speed_;
    QLabel* flags_;
    QLabel* timeUtc_;
    QLabel* timeLocal_;
    QLabel* status_;
};

// True and addr set when the browser closed with OK on a node; start positions the tree.
bool BrowseNodelist(TFidoAddress& addr, const TFidoAddress* start = nullptr, QWidget* parent = nullptr);
void ShowNodelistBrowser(QWidget* parent = nullptr);
// False, without opening the browser, when the compiled nodelist does not hold addr.
bool BrowseNodelistAt(const TFidoAddress& addr, QWidget* parent = nullptr);
