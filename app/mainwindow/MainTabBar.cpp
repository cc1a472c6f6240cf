/*
 * Answers Qt's size questions from two tables keyed by tab text, and asks the base class just for
 * a text not yet in them.
 */
#include "app/mainwindow/MainTabBar.h"

#include <QEvent>

TMainTabBar::TMainTabBar(QWidget* parent) : QTabBar(parent) {}

// The text alone is the key, so tabs that differ in anything else, such as an icon, would share
// one size.
QSize TMainTabBar::tabSizeHint(int index) const {
    const QString text = tabText(index);
    auto known = sizes_.constFind(text);
    if (known != sizes_.constEnd()) return *known;
    const QSize size = QTabBar::tabSizeHint(index);
    sizes_.insert(text, size);
    return size;
}

QSize TMainTabBar::minimumTabSizeHint(int index) const {
    const QString text = tabText(index);
    auto known = minimumSizes_.constFind(text);
    if (known != minimumSizes_.constEnd()) return *known;
    const QSize size = QTabBar::minimumTabSizeHint(index);
    minimumSizes_.insert(text, size);
    return size;
}

void TMainTabBar::changeEvent(QEvent* event) {
    // Emptied before the base class handles the event, so a layout it starts measures anew.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        sizes_.clear();
        minimumSizes_.clear();
    }
    QTabBar::changeEvent(event);
}
