/*
 * Keeps the list of open windows and spreads engine messages over them. HandleWindowMessage takes
 * a message and calls the matching function, which updates shared data where needed and then lets
 * ForEachForm pass the change to the windows. Log lines, terminal screens and graph histories are
 * kept here or in the line's data and not in a window, so they go on filling while no window shows
 * them.
 */
#include "app/mainwindow/MailerForms.h"

#include <QTabBar>

#include <algorithm>

#include "app/mainwindow/LineUiData.h"
#include "app/mainwindow/MailerForm.h"
#include "core/base/MessageIds.h"
#include "core/coll/StringColl.h"
#include "core/text/GlobalFail.h"
#include "engine/Mailer.h"
#include "engine/WindowFeed.h"
#include "engine/log/StringHolder.h"
#include "widgets/Logger.h"
#include "widgets/MicroTerm.h"

namespace {

// The numbers are those of TViewKind for Polls and Daemon; another one, such as 0 for a line, is a
// program error. The collections are static, so references to them stay valid while windows come
// and go.
TStringColl& LogFeed(int view) {
    static TStringColl polls;
    static TStringColl daemon;
    if (view == -1) return polls;
    if (view == -3) return daemon;
    GlobalFail("Unk AddSpcLogStr(%d)", view);
}

// The copied pointers hold through the loop because a closing mirror is deleted with deleteLater.
// A handler must not delete a form directly.
template <typename F> void ForEachForm(F f) {
    // A copy: a handler may close a window.
    std::vector<TMailerForm*> forms = MailerForms();
    for (TMailerForm* form : forms) f(*form);
}

// Adds the current file's position to the finished files: 300000 bytes done and 45000 into the
// next file give 345000. Without a batch only the finished part counts.
int64_t SessionBytes(const TLineSnapshot& snapshot, bool receive) {
    const TBatch* batch = receive ? snapshot.RxBatch.get() : snapshot.TxBatch.get();
    const int64_t done = receive ? snapshot.Status.ReceivedSizes : snapshot.Status.SentSizes;
    return done + (batch ? batch->Position : 0);
}

} // namespace

std::vector<TMailerForm*>& MailerForms() {
    static std::vector<TMailerForm*> forms;
    return forms;
}

// The main window is 0 and the first mirror 1. Numbers move down when an earlier mirror goes, and
// a window that is not in the list gets the list's size.
int MailerFormIndex(const TMailerForm* form) {
    auto& forms = MailerForms();
    return static_cast<int>(std::find(forms.begin(), forms.end(), form) - forms.begin());
}

void RebuildAllTabs() {
    ForEachForm([](TMailerForm& form) { form.RebuildTabs(); });
}

void UpdateAllViews() {
    ForEachForm([](TMailerForm& form) { form.UpdateView(false); });
}

void ReselectAllViews() {
    ForEachForm([](TMailerForm& form) { form.MainTabControlChange(); });
}

// Call it once the line is no longer listed, since RebuildTabs would otherwise select its tab
// again. The order matters: with dial-ups A, B and C, after B ends its index 1 would mean C, so
// the tabs are rebuilt and Polls selected before the index is read.
void LeaveEndedLine(TMailerThread* line) {
    ForEachForm([line](TMailerForm& form) {
        if (form.ActiveLine() != line) return;
        form.RebuildTabs();
        form.MainTabControlChange();
    });
}

void UpdateAllLamps() {
    ForEachForm([](TMailerForm& form) { form.ShowLamps(); });
}

void RefillAllBadWazooLists() {
    ForEachForm([](TMailerForm& form) { form.FillBadWazooList(); });
}

void RebuildOpenLineMenus() {
    ForEachForm([](TMailerForm& form) { form.RebuildOpenLineMenu(); });
}

// The oldest lines are dropped beyond LineLogLines, so the feed stays bounded however long the
// program runs.
void AddSpcLogStr(const std::string& text, int view) {
    TStringColl& feed = LogFeed(view);
    feed.Add(text);
    while (feed.Count() > LineLogLines) feed.FreeAt(0);
    RepaintLogViews(view);
}

void RepaintLogViews(int view) {
    const TViewKind kind = view == -1 ? TViewKind::Polls : TViewKind::Daemon;
    ForEachForm([kind](TMailerForm& form) {
        if (form.View() == kind) form.RepaintLog();
    });
}

// The log pane keeps a pointer to this collection, which is why a new line needs just a repaint
// and no new SetLines.
const TStringColl& PollsLogLines() {
    return LogFeed(-1);
}

const TStringColl& DaemonLogLines() {
    return LogFeed(-3);
}

// The line may have ended before the message is handled, so it is looked up first. FindLineUi is
// used because a line without terminal data has nothing to clear, and none should be made for it.
void ClearLineTerminals(TMailerThread* line) {
    if (!LineListed(line)) return;
    TLineUiData* data = FindLineUi(line);
    if (!data) return;
    QRect dirty;
    data->Tx->Clear(dirty);
    data->Rx->Clear(dirty);
    ForEachForm([&](TMailerForm& form) {
        form.RepaintTerminals(line, true, QRect());
        form.RepaintTerminals(line, false, QRect());
    });
}

// The text goes into the line's screen even if no window shows it, so that switching to the line
// later finds it there. Data is made on first output, at the main window's pane size.
void DrawTermUpdate(TMailerThread* line, const std::string& text, bool transmit) {
    if (!LineListed(line)) return;
    int width = 0;
    int height = 0;
    GetTermPaneSize(width, height);
    TLineUiData& data = LineUi(line, width, height);
    TTermData& screen = transmit ? *data.Tx : *data.Rx;
    const QRect dirty = screen.PutText(text, transmit ? 1 : 0, true);
    if (dirty.isEmpty()) return;
    ForEachForm([&](TMailerForm& form) { form.RepaintTerminals(line, transmit, dirty); });
}

// Moves the graphs one step to the left and puts in the bytes moved since the last call.
void ShiftLineGraphs(TMailerThread* line) {
    if (!line || !LineListed(line)) return;
    TLineUiData* data = FindLineUi(line);
    if (!data) return;
    const TLineSnapshot snapshot = CopyLineSnapshot(*line);
    // With 1000 bytes at the last shift and 1500 now, the step is 500. If a new session then
    // stands at 200, the step is 0 and 200 becomes the next base. A negative last value means no
    // base yet and also gives 0.
    const int64_t in = SessionBytes(snapshot, true);
    const int64_t out = SessionBytes(snapshot, false);
    // The running value is what moved since the last shift; a new session starts from its counts.
    data->HistIn[HistorySize - 1] =
        data->LastIn < 0 || in < data->LastIn ? 0 : static_cast<int32_t>(in - data->LastIn);
    data->HistOut[HistorySize - 1] =
        data->LastOut < 0 || out < data->LastOut ? 0 : static_cast<int32_t>(out - data->LastOut);
    data->LastIn = in;
    data->LastOut = out;
    for (auto* history : {&data->HistIn, &data->HistOut}) {
        // The last slot is the running value and the one before it the newest finished step. With
        // five slots, 1 2 3 4 500 becomes 2 3 4 500 0.
        std::copy(history->begin() + 1, history->end() - 1, history->begin());
        (*history)[HistorySize - 2] = (*history)[HistorySize - 1];
        (*history)[HistorySize - 1] = 0;
    }
}

// Asks the first window in the list. Without windows both sizes are 0.
void GetTermPaneSize(int& width, int& height) {
    width = 0;
    height = 0;
    if (MailerForms().empty()) return;
    const QSize size = MailerForms().front()->TermPaneSize();
    width = size.width();
    height = size.height();
}

// Returns true for a message that belongs here, even if its object has the wrong type and nothing
// is done; false leaves it to the caller.
bool HandleWindowMessage(TWinMsg& msg) {
    switch (msg.Msg) {
    case WM_REBUILD_TABS:
        // Goes through the throttled request, unlike RebuildAllTabs, so many lines starting at
        // once don't rebuild the tabs each time.
        ForEachForm([](TMailerForm& form) { form.RequestTabsRebuild(); });
        return true;
    case WM_UPDATE_VIEWS:
        UpdateAllViews();
        return true;
    case WM_UPDATE_LAMPS:
        UpdateAllLamps();
        return true;
    case WM_TAB_CHANGE:
        ReselectAllViews();
        return true;
    case WM_REBUILD_LINE_MENUS:
        RebuildOpenLineMenus();
        return true;
    case WM_OUTBOUND_CHANGED:
        ForEachForm([](TMailerForm& form) { form.RefreshOutMgr(); });
        return true;
    case WM_BADWAZOO_CHANGED:
        RefillAllBadWazooLists();
        return true;
    case WM_REVALIDATE_POLLS:
        RecalcAllPolls();
        // Posted and not called, so the menus are rebuilt as a separate message after the polls.
        PostMainMsg(WM_REBUILD_LINE_MENUS);
        return true;
    case WM_POLLS_LOG_LINE:
    case WM_DAEMON_LOG_LINE:
        if (const auto* holder = dynamic_cast<const TStringHolder*>(msg.Obj.get()))
            AddSpcLogStr(holder->Text, msg.Msg == WM_POLLS_LOG_LINE ? -1 : -3);
        return true;
    case WM_CLEAR_TERMINALS:
        ClearLineTerminals(msg.Line);
        return true;
    case WM_TERM_OUTPUT:
        if (const auto* update = dynamic_cast<const TUpdateTermStruc*>(msg.Obj.get()))
            DrawTermUpdate(update->Line, update->Text, update->Echo);
        return true;
    default:
        return false;
    }
}
