/*
 * Puts the texts of a language string into the widgets of a form. TranslateForm fetches the string
 * by number and has it parsed, ApplyFormText sets the window title and looks up the component a
 * line names, and TranslateComponent picks the handling by the type of the object. What first and
 * further of a line mean depends on that type: a title and its items, or one run of entries.
 * Surplus texts call GlobalFail for radio buttons, tabs and column headers, and are ignored
 * elsewhere.
 */
#include "widgets/TranslateForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "core/base/xBase.h"

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The texts of a line that go to numbered entries: the first one, then the further ones. Having
// more texts than the component has entries is an error of the string table.
std::vector<std::string> EntryTexts(const TFormTextLine& line, int entries) {
    // The list holds at least one text, since first is added even when it is empty.
    std::vector<std::string> texts{line.first};
    texts.insert(texts.end(), line.further.begin(), line.further.end());
    // Fewer texts than entries are accepted; the later entries keep what they show.
    if (int(texts.size()) > entries)
        GlobalFail("TranslateForm: %s has %d entries, the form text gives %d", line.component, entries,
                   int(texts.size()));
    return texts;
}

void TranslateGroupBox(QGroupBox* box, const TFormTextLine& line) {
    box->setTitle(Q(line.first));
    const QList<QRadioButton*> radios = box->findChildren<QRadioButton*>();
    // A group box without radio buttons has no items; texts left over are ignored.
    if (radios.isEmpty()) return;
    // The title is not counted: three radio buttons take up to three further texts.
    if (line.further.size() > size_t(radios.size()))
        GlobalFail("TranslateForm: %s has %d items, the form text gives %d", line.component,
                   int(radios.size()), int(line.further.size()));
    // Texts go by position in the result of findChildren, so the order of the buttons among the
    // children of the box matters.
    for (size_t i = 0; i < line.further.size(); ++i) radios[qsizetype(i)]->setText(Q(line.further[i]));
}

void TranslateTabs(QTabWidget* tabs, const TFormTextLine& line) {
    const std::vector<std::string> texts = EntryTexts(line, tabs->count());
    for (size_t i = 0; i < texts.size(); ++i) tabs->setTabText(int(i), Q(texts[i]));
}

void TranslateTree(QTreeWidget* tree, const TFormTextLine& line) {
    const std::vector<std::string> texts = EntryTexts(line, tree->columnCount());
    for (size_t i = 0; i < texts.size(); ++i) tree->headerItem()->setText(int(i), Q(texts[i]));
}

void TranslateTable(QTableWidget* table, const TFormTextLine& line) {
    const std::vector<std::string> texts = EntryTexts(line, table->columnCount());
    for (size_t i = 0; i < texts.size(); ++i) {
        // A column without a header item gets a new one, which the table then owns.
        if (QTableWidgetItem* item = table->horizontalHeaderItem(int(i)))
            item->setText(Q(texts[i]));
        else
            table->setHorizontalHeaderItem(int(i), new QTableWidgetItem(Q(texts[i])));
    }
}

void TranslateHeader(QHeaderView* header, const TFormTextLine& line) {
    const std::vector<std::string> texts = EntryTexts(line, header->count());
    for (size_t i = 0; i < texts.size(); ++i)
        header->model()->setHeaderData(int(i), header->orientation(), Q(texts[i]));
}

void TranslateCombo(QComboBox* combo, const TFormTextLine& line) {
    // first is not used here and surplus texts are dropped: with two items, a third text goes
    // nowhere.
    for (size_t i = 0; i < line.further.size() && int(i) < combo->count(); ++i)
        combo->setItemText(int(i), Q(line.further[i]));
}

void TranslateComponent(QObject* component, const TFormTextLine& line) {
    // The types tested do not derive from one another, so their order is free; a new type that
    // derives from one of them has to be tested before it. An object of any other type stays as it
    // is.
    if (auto* action = qobject_cast<QAction*>(component))
        action->setText(Q(line.first));
    else if (auto* menu = qobject_cast<QMenu*>(component))
        menu->setTitle(Q(line.first));
    else if (auto* box = qobject_cast<QGroupBox*>(component))
        TranslateGroupBox(box, line);
    else if (auto* tabs = qobject_cast<QTabWidget*>(component))
        TranslateTabs(tabs, line);
    else if (auto* tree = qobject_cast<QTreeWidget*>(component))
        TranslateTree(tree, line);
    else if (auto* table = qobject_cast<QTableWidget*>(component))
        TranslateTable(table, line);
    else if (auto* header = qobject_cast<QHeaderView*>(component))
        TranslateHeader(header, line);
    else if (auto* combo = qobject_cast<QComboBox*>(component))
        TranslateCombo(combo, line);
    else if (auto* button = qobject_cast<QAbstractButton*>(component))
        button->setText(Q(line.first));
    else if (auto* label = qobject_cast<QLabel*>(component))
        label->setText(Q(line.first));
}

} // namespace

void ApplyFormText(QWidget* form, const TFormText& text) {
    form->setWindowTitle(Q(text.caption));
    for (const TFormTextLine& line : text.lines) {
        if (line.component.empty()) continue;
        // The search covers the whole tree below the form. Unknown names are skipped without an
        // error, and of several objects with the same name just one is translated.
        if (QObject* component = form->findChild<QObject*>(Q(line.component)))
            TranslateComponent(component, line);
    }
}

void TranslateForm(QWidget* form, int32_t n) {
    ApplyFormText(form, ParseFormText(LngStr(n)));
}
