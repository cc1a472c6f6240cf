#pragma once
// The list of the configured events, edited on a working copy that OK puts into the
// configuration in one step.

#include <memory>

#include "config/records/EventRecs.h"
#include "dialogs/DlgBase.h"

class QAction;
class QMenu;
class QPushButton;
class QTreeWidget;

class TEventsForm : public TCfgDialog {
public:
    explicit TEventsForm(QWidget* parent = nullptr);
    ~TEventsForm() override;

    const TEventColl& Events() const { return *events_; }

protected:
    bool Changed() const override;
    void Commit() override;

private:
    void ShowEvents(int selected);
    void UpdateButtons();
    int CurrentIndex() const;
    void NewEvent();
    void EditCurrent();
    void CopyCurrent();
    void DeleteCurrent();

    std::unique_ptr<TEventColl> events_;
    uint32_t crc_ = 0;

    QTreeWidget* list_;
    QPushButton* new_;
    QPushButton* edit_;
    QPushButton* copy_;
    QPushButton* delete_;
    QMenu* popup_;
    QAction* editItem_;
    QAction* copyItem_;
    QAction* deleteItem_;
};

// True when closed with OK; the "Events" thread then takes the events anew.
bool ConfigureEvents(QWidget* parent = nullptr);
