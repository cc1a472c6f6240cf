#pragma once
// The dial-up configuration: working copies of the lines, station templates, ports, modems and
// restriction schemes (with the elements removed from each) and of the node overrides. OK puts
// them into the configuration in one step and saves it, when anything changed.

#include <array>
#include <cstdint>
#include <memory>

#include "config/records/Elements.h"
#include "config/records/NodeRecs.h"
#include "dialogs/DlgBase.h"

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class TAdvGrid;
class TElement;

// The tabs; 0-4 are also the numbers of the element lists (5-9 the removed ones).
enum class TDialupTab { Lines = 0, Stations = 1, Ports = 2, Modems = 3, Restrictions = 4, Nodes = 5 };
constexpr int DialupListTabs = 5;

class TMainConfigForm : public TCfgDialog {
public:
    // Page 1 shows the station templates, 4 the restriction schemes, any other the lines.
    explicit TMainConfigForm(int page = 0, QWidget* parent = nullptr);
    ~TMainConfigForm() override;

    bool EventLinksChanged() const { return eventLinksChanged_; }
    const TMainCfgColl& Lists() const { return lists_; }

protected:
    std::optional<TBadItem> FirstBadItem() override;
    bool Changed() const override;
    void Commit() override;

private:
    int Tab() const;
    // The element list of the shown tab; a tab without one is an internal error.
    TElementColl* List(const char* operation) const;
    QTreeWidget* View() const;
    int CurrentIndex() const;
    void ShowList(int tab, int selected);
    void ShowLists(int selected);
    void UpdateButtons();
    bool RunEditor(int tab, TElement& element);

    void NewElement();
    void EditElement();
    void CopyElement();
    void DeleteElement();
    void UndeleteElements();
    void MakeDefault();
    void ImportOverrides();
    void SortOverrides();
    void ShowPopup();

    TMainCfgColl lists_;
    std::unique_ptr<TDialupNodeOvrColl> overrides_;
    uint32_t overridesCrc_ = 0;
    bool listsChanged_ = false;
    bool eventLinksChanged_ = false;

    QTabWidget* pages_;
    std::array<QTreeWidget*, DialupListTabs> views_{};
    TAdvGrid* nodes_;
    QLineEdit* auxFile_;
    QPushButton* new_;
    QPushButton* edit_;
    QPushButton* copy_;
    QPushButton* delete_;
    QPushButton* undelete_;
    QPushButton* default_;
    QPushButton* import_;
    QPushButton* sort_;
    QPushButton* overrideEdit_;
    QMenu* popup_;
    std::array<QAction*, 6> commands_{};
};

// True when closed with OK; then the lines and the polls are told of the change.
bool ConfigureDialup(int page = 0, QWidget* parent = nullptr);
