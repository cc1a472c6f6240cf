/*
 * Runs the OK sequence shared by the configuration dialogs and holds small form helpers. Accepting
 * closes open grid editors, asks the derived class for a bad item, and commits only if something
 * changed. A bad item ends the sequence early, with the dialog still open.
 */
#include "dialogs/DlgBase.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>

#include "core/base/xBase.h"
#include "widgets/AdvCustomGrid.h"
#include "widgets/TranslateForm.h"

TCfgDialog::TCfgDialog(const char* objectName, int32_t formText, QWidget* parent)
    : QDialog(parent), formText_(formText) {
    setObjectName(objectName);
}

void TCfgDialog::Translate() {
    TranslateForm(this, formText_);
}

void TCfgDialog::accept() {
    // OK pressed from the keyboard leaves a grid's cell editor open: what it holds counts.
    for (QTableView* view : findChildren<QTableView*>())
        if (auto* grid = dynamic_cast<TAdvCustomGrid*>(view); grid && grid->EditorMode())
            grid->SetEditorMode(false);
    if (std::optional<TBadItem> bad = FirstBadItem()) {
        // The page is turned before the message appears, so the user sees the item it speaks of.
        if (bad->Item) BringForward(bad->Item);
        if (!bad->Message.empty()) ShowError(bad->Message);
        return;
    }
    if (Changed()) Commit();
    QDialog::accept();
}

void BringForward(QWidget* item) {
    // Climbs from the item to the top, so nested page controls all turn, the innermost first.
    for (QWidget* child = item; child && child->parentWidget(); child = child->parentWidget()) {
        QWidget* parent = child->parentWidget();
        // A page of a tab widget sits in the tab widget's own stack.
        if (auto* stack = qobject_cast<QStackedWidget*>(parent)) {
            // Told to the tab widget and not to its stack, so that the tab bar follows.
            if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
                tabs->setCurrentWidget(child);
            else
                stack->setCurrentWidget(child);
        }
    }
    item->setFocus();
}

QLabel* OutsideTextLabel(QWidget* parent, const char* objectName) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

bool RunModal(QDialog& form) {
    return form.exec() == QDialog::Accepted;
}
