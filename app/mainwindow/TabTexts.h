#pragma once
// The tab list brought to the wanted texts by the fewest edits: every edit of a tab bar lays all
// its tabs out again, so renaming each tab after a session that ended (two hundred with a busy
// daemon, in every open window) would cost the main thread the square of the tab count. A shown
// bar is hidden while several edits are made, so that it lays its tabs out once.

#include <QStringList>

class QTabBar;

// Tabs whose text stays keep their place and their data; only the tabs of texts that came or went
// are inserted or removed, and the number of edits made is returned.
int SetTabTexts(QTabBar& bar, const QStringList& texts);
