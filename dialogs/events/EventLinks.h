#pragma once
// The events tab of a dial-up line's and of the TCP/IP daemon's dialog: the events not linked
// and those linked, moved between the two lists by "Link" and "Unlink", a double click or Space,
// and the events dialog behind "Edit Events", after whose OK both lists show the events as
// saved, the links kept.

#include <QObject>

#include <cstdint>
#include <vector>

#include "config/records/Elements.h"

class QListWidget;
class QPushButton;
class QWidget;

class TEventLinks : public QObject {
public:
    // Lays out the lists and buttons on the page.
    explicit TEventLinks(QWidget* page);

    // Shows the configured events, those of the ids in the linked list.
    void Show(std::vector<int32_t> linkedIds);
    [[nodiscard]] std::vector<int32_t> LinkedIds() const;
    // The events dialog was left by OK: the events themselves may have changed.
    [[nodiscard]] bool EventsEdited() const { return edited_; }
    [[nodiscard]] QPushButton* EditButton() const { return edit_; }

private:
    void ShowLists(int availableRow, int linkedRow);
    void MoveSelected(bool fromLinked);
    void EditEvents();

    TElementColl available_;
    TElementColl linked_;
    bool edited_ = false;
    QWidget* page_;
    QListWidget* availableList_;
    QListWidget* linkedList_;
    QPushButton* link_;
    QPushButton* unlink_;
    QPushButton* edit_;
};
