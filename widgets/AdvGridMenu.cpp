/*
 * Builds the grid's popup menu and turns key presses into row commands. The menu joins a fixed
 * table of shortcuts and methods with captions from a language string, and its actions are also
 * added to the grid so that their shortcuts work there. HandleRowKey calls the row methods
 * directly and tells keyPressEvent whether the key is used up.
 */
#include "widgets/AdvGrid.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>

#include <array>
#include <functional>

#include "core/base/LngTools.h"
#include "core/base/Messages.h"
#include "core/base/Notices.h"
#include "resources/LngIds.h"

namespace {

// The help request: the context command with the grid's help page.
constexpr intptr_t HelpContextCommand = 1;
constexpr intptr_t GridHelpContext = 1380;

struct TPopupItem {
    const char* shortcut;
    void (TAdvGrid::*action)();
};

} // namespace

// Without a main window the request is dropped.
void TAdvGrid::ShowHelp() {
    if (MainWinHandle) PostMsg(MainWinHandle, MsgBoxHelpMessage, HelpContextCommand, GridHelpContext);
}

void TAdvGrid::BuildPopupMenu() {
    // Entries are matched to the captions by position, so this order and that of the language
    // string must change together.
    const std::array<TPopupItem, 12> items{{
        {"F2", nullptr},
        {nullptr, nullptr},
        {"F5", &TAdvGrid::AppendRow},
        {"Alt+Ins", &TAdvGrid::InsertRow},
        {"F6", &TAdvGrid::DuplicateRow},
        {"Ctrl+Del", &TAdvGrid::DeleteRow},
        {"Ctrl+Shift+Del", &TAdvGrid::DeleteAllRows},
        {nullptr, nullptr},
        {"F3", &TAdvGrid::ExportTable},
        {"F4", &TAdvGrid::ImportTable},
        {nullptr, nullptr},
        {"Alt+F1", &TAdvGrid::ShowHelp},
    }};
    // Deleting the old menu also deletes the actions it owns, which takes them off the grid;
    // otherwise a rebuild would leave each shortcut there twice.
    delete ownPopup_;
    ownPopup_ = new QMenu(this);
    ownPopup_->setObjectName("PopupMenu");
    const std::vector<std::string> captions = SplitLngTokens(LngStr(LngGridPopupItems));
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string caption = i < captions.size() ? captions[i] : std::string();
        QAction* action = ownPopup_->addAction(QString::fromStdString(caption));
        if (caption == "-") action->setSeparator(true);
        if (!items[i].shortcut) continue;
        action->setShortcut(QKeySequence(QString::fromLatin1(items[i].shortcut)));
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        action->setEnabled(!ReadOnly);
        // The first entry has no method to bind, so it gets its own handler that opens the editor.
        if (i == 0)
            connect(action, &QAction::triggered, this, [this] { SetEditorMode(true); });
        else
            connect(action, &QAction::triggered, this, std::bind(items[i].action, this));
        // The shortcuts work while the grid has the focus, as the menu's keys do.
        addAction(action);
    }
    SetPopupMenu(ownPopup_);
    // Comes after the menu is attached, because its items follow the options.
    SetOptions(Options());
}

void TAdvGrid::contextMenuEvent(QContextMenuEvent* event) {
    if (!PopupMenu()) return;
    PopupMenu()->popup(event->globalPos());
    event->accept();
}

bool TAdvGrid::HandleRowKey(QKeyEvent* event) {
    if (HasOption(TxGridOption::goFixedNumCols)) return false;
    // The keypad flag is split off so that the exact comparisons below also match keypad keys;
    // only the plus key insists on the keypad.
    const Qt::KeyboardModifiers keypad = event->modifiers() & Qt::KeypadModifier;
    const Qt::KeyboardModifiers shift = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const bool deleteKey = key == Qt::Key_Delete || key == Qt::Key_Y;
    if (key == Qt::Key_Insert && shift == Qt::AltModifier) {
        InsertRow();
    } else if (deleteKey && shift == Qt::ControlModifier) {
        DeleteRow();
    } else if (deleteKey && shift == (Qt::ControlModifier | Qt::ShiftModifier)) {
        DeleteAllRows();
    } else if (key == Qt::Key_Plus && keypad && shift == Qt::ControlModifier) {
        AppendRow();
    } else {
        if (key == Qt::Key_F10 && shift == Qt::AltModifier && PopupMenu()) {
            int x = 16;
            for (int c = 0; c < Col(); ++c) x += ColWidth(c);
            // Places the menu just under the current cell, counting one header row and one pixel
            // of line per row: row 3 with top row 1 and height 24 gives (3 - 1 + 2) * 25 + 4 =
            // 104.
            const int y = (Row() - TopRow() + 2) * (DefaultRowHeight() + 1) + 4;
            PopupMenu()->popup(mapToGlobal(QPoint(x, y)));
        }
        // Alt+F10 ends here as well, so the inherited key handling still sees it after the menu
        // opens.
        return false;
    }
    event->accept();
    return true;
}
