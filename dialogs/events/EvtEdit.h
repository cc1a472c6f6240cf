#pragma once
// The editor of one event: name, cron time, duration, the Permanent and UTC switches and the
// atoms. Atom changes act on the event at once; the callers hand in a new or copied event and
// keep it only when the dialog closes with OK.

#include "config/records/EventRecs.h"
#include "dialogs/DlgBase.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class TEvtEditForm : public TCfgDialog {
public:
    explicit TEvtEditForm(TEventContainer& event, QWidget* parent = nullptr);

protected:
    std::optional<TBadItem> FirstBadItem() override;
    void Commit() override;

private:
    void ShowAtoms(int selected);
    void UpdateControls();
    int CurrentAtom() const;
    void AddAtom();
    void EditAtom();
    void DeleteAtom();

    TEventContainer& event_;
    int32_t duration_ = 0;

    QLineEdit* name_;
    QLineEdit* cron_;
    QGroupBox* durationBox_;
    QLineEdit* days_;
    QLineEdit* hours_;
    QLineEdit* minutes_;
    QCheckBox* permanent_;
    QCheckBox* utc_;
    QTreeWidget* atoms_;
    QPushButton* addAtom_;
    QPushButton* editAtom_;
    QPushButton* deleteAtom_;
};

// True when closed with OK; the event then holds what the dialog showed.
bool EditEvent(TEventContainer& event, QWidget* parent = nullptr);
