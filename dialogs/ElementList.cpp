/*
 * Refills a list widget with element names and the row worked out by ElementsToListBox, setting
 * the row last because it needs the items in place.
 */
#include "dialogs/ElementList.h"

#include <QListWidget>

#include <string>

void FillElementList(QListWidget* list, const TElementColl& coll, int64_t selected) {
    TChoiceList choice;
    choice.ItemIndex = selected;
    ElementsToListBox(choice, coll);
    list->clear();
    for (const std::string& name : choice.Items) list->addItem(QString::fromStdString(name));
    list->setCurrentRow(static_cast<int>(choice.ItemIndex));
}
