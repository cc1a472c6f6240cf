#include "app/mainwindow/TabTexts.h"

#include <QHash>
#include <QTabBar>

int SetTabTexts(QTabBar& bar, const QStringList& texts) {
    // How often each text is still wanted from the next one on: a tab whose text is not is gone.
    QHash<QString, int> ahead;
    for (const QString& text : texts) ++ahead[text];
    int edits = 0;
    int i = 0;
    // The first i tabs hold the first i texts.
    for (const QString& text : texts) {
        while (i < bar.count() && bar.tabText(i) != text && ahead.value(bar.tabText(i)) == 0) {
            bar.removeTab(i);
            ++edits;
        }
        if (i == bar.count() || bar.tabText(i) != text) {
            bar.insertTab(i, text);
            ++edits;
        }
        --ahead[text];
        ++i;
    }
    while (bar.count() > i) {
        bar.removeTab(bar.count() - 1);
        ++edits;
    }
    return edits;
}
