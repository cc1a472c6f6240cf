#pragma once
// The window's tab bar, one tab per line and view. A shown bar lays all its tabs out again at
// every tab that comes or goes, measuring each tab's text anew; with two hundred TCP/IP sessions
// starting and ending that measuring held the window's thread. The sizes are kept per text until
// the font or the style changes.

#include <QHash>
#include <QSize>
#include <QString>
#include <QTabBar>

class TMainTabBar : public QTabBar {
public:
    explicit TMainTabBar(QWidget* parent = nullptr);

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void changeEvent(QEvent* event) override;

private:
    mutable QHash<QString, QSize> sizes_;
    mutable QHash<QString, QSize> minimumSizes_;
};
