/*
 * Lets the user pick events by moving them between two lists, each shown from its own collection.
 * Show copies the configured events and splits the copy by the given ids; MoveSelected shifts
 * elements between the collections and redraws, and LinkedIds reads the result back. Nothing here
 * writes the links to the configuration: the owner of the page has to fetch the ids.
 */
#include "dialogs/events/EventLinks.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <memory>

#include "config/records/CfgContainer.h"
#include "dialogs/ElementList.h"
#include "dialogs/dialup/DialupParts.h"
#include "dialogs/events/EventsCfg.h"

TEventLinks::TEventLinks(QWidget* page) : QObject(page), page_(page) {
    auto* grid = new QGridLayout(page);
    availableList_ = NewNamed<QListWidget>(page, "lbAvailable");
    linkedList_ = NewNamed<QListWidget>(page, "lbLinked");
    link_ = NewNamed<QPushButton>(page, "bLink");
    unlink_ = NewNamed<QPushButton>(page, "bUnlink");
    auto* moves = new QVBoxLayout;
    moves->addStretch();
    moves->addWidget(link_);
    moves->addWidget(unlink_);
    moves->addStretch();
    grid->addWidget(NewNamed<QLabel>(page, "llAvailable"), 0, 0);
    grid->addWidget(NewNamed<QLabel>(page, "llLinked"), 0, 2);
    grid->addWidget(availableList_, 1, 0);
    grid->addLayout(moves, 1, 1);
    grid->addWidget(linkedList_, 1, 2);
    edit_ = NewNamed<QPushButton>(page, "bEditEvents");
    grid->addWidget(edit_, 2, 0, 1, 3, Qt::AlignLeft);

    connect(edit_, &QPushButton::clicked, this, [this] { EditEvents(); });
    connect(link_, &QPushButton::clicked, this, [this] { MoveSelected(false); });
    connect(unlink_, &QPushButton::clicked, this, [this] { MoveSelected(true); });
    connect(availableList_, &QListWidget::itemDoubleClicked, this, [this] { MoveSelected(false); });
    connect(linkedList_, &QListWidget::itemDoubleClicked, this, [this] { MoveSelected(true); });
    // A widget shortcut fires only while its own list has the focus, so Space can mean "link" in
    // one list and "unlink" in the other.
    connect(new QShortcut(Qt::Key_Space, availableList_, nullptr, nullptr, Qt::WidgetShortcut),
            &QShortcut::activated, this, [this] { MoveSelected(false); });
    connect(new QShortcut(Qt::Key_Space, linkedList_, nullptr, nullptr, Qt::WidgetShortcut),
            &QShortcut::activated, this, [this] { MoveSelected(true); });
}

void TEventLinks::Show(std::vector<int32_t> linkedIds) {
    auto allEvents = std::make_unique<TElementColl>();
    {
        // The lock is held just for the copying; splitting and drawing work on the private copy.
        TCfgLock lock;
        if (Cfg().Events) Cfg().Events->CopyTo(*allEvents);
    }
    // Show also runs again after the events dialog, so what the last call left is dropped first.
    linked_.FreeAll();
    available_.FreeAll();
    SplitLinkedElements(std::move(allEvents), linked_, available_, linkedIds);
    ShowLists(0, 0);
}

std::vector<int32_t> TEventLinks::LinkedIds() const {
    std::vector<int32_t> ids;
    for (int64_t i = 0; i < linked_.Count(); ++i) ids.push_back(linked_.Element(i)->Id);
    return ids;
}

void TEventLinks::ShowLists(int availableRow, int linkedRow) {
    FillElementList(availableList_, available_, availableRow);
    FillElementList(linkedList_, linked_, linkedRow);
    link_->setEnabled(available_.Count() > 0);
    unlink_->setEnabled(linked_.Count() > 0);
}

void TEventLinks::MoveSelected(bool fromLinked) {
    TElementColl& from = fromLinked ? linked_ : available_;
    TElementColl& to = fromLinked ? available_ : linked_;
    QListWidget* list = fromLinked ? linkedList_ : availableList_;
    if (!CollMoveItem(from, to, list->currentRow())) return;
    // Both rows are read before ShowLists refills the widgets, so each list is redrawn with the
    // row it had.
    ShowLists(availableList_->currentRow(), linkedList_->currentRow());
}

// LinkedIds builds its vector before Show empties linked_, which is how the links outlive the
// reload. After Cancel neither the lists nor edited_ change.
void TEventLinks::EditEvents() {
    if (!ConfigureEvents(page_->window())) return;
    // The events may be new, renamed or gone: both lists are made anew from the saved ones.
    Show(LinkedIds());
    edited_ = true;
}
