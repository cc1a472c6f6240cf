#pragma once
// Every open window (the main window first, then the mirrors) and what the dispatcher asks of
// all of them at once. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/xBase.h"

class TMailerForm;
class TMailerThread;
class TStringColl;

std::vector<TMailerForm*>& MailerForms();
// The index a mirror's caption names.
int MailerFormIndex(const TMailerForm* form);

void RebuildAllTabs();
void UpdateAllViews();
void ReselectAllViews();
// A window that shows the ended line turns to the polls view at once, before anything paints it.
void LeaveEndedLine(TMailerThread* line);
void UpdateAllLamps();
void RebuildOpenLineMenus();
void RefillAllBadWazooLists();
// view -1 the polls log, -3 the daemon's; keeps the last 200 lines.
void AddSpcLogStr(const std::string& text, int view);
void RepaintLogViews(int view);
const TStringColl& PollsLogLines();
const TStringColl& DaemonLogLines();
void ClearLineTerminals(TMailerThread* line);
void DrawTermUpdate(TMailerThread* line, const std::string& text, bool transmit);
// Moves the line's histories one place and copies them into every window showing it.
void ShiftLineGraphs(TMailerThread* line);
void GetTermPaneSize(int& width, int& height);
// The dispatcher's part of the window messages; true when the message was one of them.
bool HandleWindowMessage(TWinMsg& msg);
