// The line view: the idle panel with the line's status, or the session panel with the remote's
// data and both transfer sides, the on-line time and the traffic graphs.

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "app/mainwindow/CacheSlots.h"
#include "app/mainwindow/LineUiData.h"
#include "app/mainwindow/MailerForm.h"
#include "app/mainwindow/MailerForms.h"
#include "app/mainwindow/TransferFigures.h"
#include "app/mainwindow/WindowStrings.h"
#include "config/ini/MemVorIni.h"
#include "core/base/LngTools.h"
#include "core/threads/Ticks.h"
#include "engine/WindowFeed.h"
#include "resources/LngIds.h"
#include "widgets/AdvGrid.h"
#include "widgets/Logger.h"
#include "widgets/NavyGraph.h"
#include "widgets/xGauge.h"

namespace {

// Both values scaled down together until they fit in 7 bits.
void ScaleToBits(int64_t& a, int64_t& b) {
    // One loop halves both, so the ratio survives up to rounding: 1000 and 500 take three halvings
    // and end as 125 and 62.
    while (a > 127 || b > 127) {
        a >>= 1;
        b >>= 1;
    }
}

// A steady clock, so that setting the system time does not make the on-line time jump. Only
// differences between two readings mean something.
int64_t MonotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Wall clock seconds, handed to TransferFigures beside the batch's StartTime; the steady clock
// above has another origin and must not be mixed in.
int64_t UnixNow() {
    return static_cast<int64_t>(std::time(nullptr));
}

// The display strings of the session rows, in the order of the row titles.
constexpr TDisplayString InfoRows[] = {TDisplayString::ConnectText,    TDisplayString::RemoteStation,
                                       TDisplayString::RemoteAddrs,    TDisplayString::RemoteSysop,
                                       TDisplayString::RemoteLocation, TDisplayString::RemotePhone,
                                       TDisplayString::RemoteFlags,    TDisplayString::RemoteMailer};

} // namespace

// Refreshes the window from the line's shared record and then from a snapshot. The line is
// dereferenced here, so line_ must still be a live line when this is called. The record comes
// first because the histories, the log and the on-line clock are kept there and not in the form.
void TMailerForm::ShowLineView() {
    CheckBadWazooFile();
    const QSize pane = TermPaneSize();
    TLineUiData& lineData = LineUi(line_, pane.width(), pane.height());
    historyIn_ = lineData.HistIn;
    historyOut_ = lineData.HistOut;
    MHistI->History.CopyFrom(historyIn_);
    MHistO->History.CopyFrom(historyOut_);
    MHistI->update();
    MHistO->update();

    // The line's log: what it wrote since the last look; a cut text starts the list afresh.
    bool truncated = false;
    const std::string text = LineWindowLog(*line_, truncated);
    if (truncated) lineData.Log.FreeAll();
    if (!text.empty() || truncated) {
        AppendLogLines(lineData.Log, text, LineLogLines);
        // The list belongs to the line and not to this window, so each window that shows the line
        // repaints, also when a cut text has left the list empty.
        for (TMailerForm* form : MailerForms())
            if (form->ActiveLine() == line_) form->RepaintLog();
    }

    // Everything below reads this one copy, so the panel and the buttons agree with each other
    // even if the line moves on meanwhile.
    const TLineSnapshot snapshot = CopyLineSnapshot(*line_);
    // Without a valid status the panel and the buttons keep their last state; the graphs and the
    // log are already up to date.
    if (!snapshot.Status.Valid) return;
    cache_.SetShown(LampsPanel, BitLamps, !snapshot.Status.ExtAppRunning && !snapshot.NoPort);
    bool receiving = false;
    if (snapshot.RxBatch || snapshot.TxBatch) {
        // The start is taken only at the change from idle to session. Later refreshes measure from
        // it, and the idle branch clears the flag so that the next session starts at zero.
        if (!lineData.Online) {
            lineData.Online = true;
            lineData.OnlineStart = MonotonicMs();
        }
        // Set before ShowTransferInfo, which reads this value back through FindLineUi for its
        // clock label.
        lineData.OnlineMs = MonotonicMs() - lineData.OnlineStart;
        ShowTransferInfo(snapshot, receiving);
    } else {
        lineData.Online = false;
        lineData.OnlineMs = 0;
        ShowLineStatus(snapshot);
    }
    // Skip and refuse need a file that is coming in: receiving is set only by the receive side of
    // ShowTransferSide, once its batch has a start time. An operator action already noted in the
    // status disables them as well.
    const bool fileAction = receiving && !snapshot.Status.OperatorAction;
    cache_.SetEnabled(ByName<QPushButton>("bSkip"), BitSkip, fileAction);
    cache_.SetEnabled(ByName<QPushButton>("bRefuse"), BitRefuse, fileAction);
    cache_.SetEnabled(ByName<QAction>("mlSkip"), BitSkipMenu, fileAction);
    cache_.SetEnabled(ByName<QAction>("mlRefuse"), BitRefuseMenu, fileAction);
    cache_.SetEnabled(ByName<QPushButton>("bAnswer"), BitAnswer, snapshot.AnswerAllowed);
    cache_.SetEnabled(ByName<QAction>("mlAnswer"), BitAnswerMenu, snapshot.AnswerAllowed);
    cache_.SetEnabled(bKillBWZ, BitKillBwz, bwListView->currentItem() != nullptr);
}

// Fills the idle panel. The seconds left are written only while the timer is installed; otherwise
// the whole box is hidden, so its old text does not matter.
void TMailerForm::ShowLineStatus(const TLineSnapshot& snapshot) {
    const bool timer = TimerInstalled(snapshot.Status.PublicTimer);
    cache_.SetShown(TimeoutBox, BitTimeoutBox, timer);
    if (timer)
        cache_.SetLabel(lTimeout, SlotTimeout, std::to_string(TimerLeftSecs(snapshot.Status.PublicTimer)));
    const std::string& argument = snapshot.Display[static_cast<size_t>(TDisplayString::StatusText)];
    const int32_t id = snapshot.Status.StatusId;
    // Id 0 stands for no status and empties the label. Other ids name a language string, which is
    // used as it is when there is no argument and as a format for the argument when there is one.
    cache_.SetLabel(lStatus, SlotStatus,
                    id == 0            ? std::string()
                    : argument.empty() ? LngStr(id)
                                       : FormatLng(id, argument));
    ShowTopPanel(0);
}

// Fills the session panel. The loop runs over the eight entries of InfoRows, so a row added there
// needs the loop bound and the grid's titles changed with it.
void TMailerForm::ShowTransferInfo(const TLineSnapshot& snapshot, bool& receiving) {
    for (int row = 0; row < 8; ++row)
        cache_.SetGridCell(gNfo, row, snapshot.Display[static_cast<size_t>(InfoRows[row])]);
    ShowTransferSide(true, snapshot, receiving);
    ShowTransferSide(false, snapshot, receiving);
    auto* lineData = FindLineUi(line_);
    // Whole seconds, rounded down: 65900 ms is shown as 65 seconds.
    cache_.SetLabel(Label2, SlotOnline, HmsText(lineData ? lineData->OnlineMs / 1000 : 0));
    ShowTopPanel(1);
}

// Draws one direction of the transfer with the controls chosen by send. There are three cases: no
// batch, a batch whose file has started, and a batch that is between files. The session gauge at
// the end is worked out for all three. receiving is only ever raised here, so the caller must
// clear it first.
void TMailerForm::ShowTransferSide(bool send, const TLineSnapshot& snapshot, bool& receiving) {
    const TBatch* batch = send ? snapshot.TxBatch.get() : snapshot.RxBatch.get();
    QLabel* file = send ? lSndFile : lRcvFile;
    QLabel* size = send ? lSndSize : lRcvSize;
    QLabel* sizeCaption = send ? llSndSize : llRcvSize;
    QLabel* cps = send ? lSndCPS : lRcvCPS;
    QLabel* cpsCaption = send ? llSndCPS : llRcvCPS;
    QLabel* time = send ? lSndTime : lRcvTime;
    QLabel* timeCaption = send ? llSndTime : llRcvTime;
    QProgressBar* bar = send ? SndBar : RcvBar;
    TxGauge* total = send ? SndTot : RcvTot;
    const int side = send ? 0 : 1;
    const int sizeBit = send ? BitSndSize : BitRcvSize;
    const int barBit = send ? BitSndBar : BitRcvBar;
    const int cpsBit = send ? BitSndCps : BitRcvCps;
    const int totBit = send ? BitSndTot : BitRcvTot;
    const int fileSlot = send ? SlotSndFile : SlotRcvFile;
    const int64_t sessionTotal = send ? snapshot.TrafficForRemote : snapshot.Status.RemoteTraffic;
    const int64_t sessionDone = send ? snapshot.Status.SentSizes : snapshot.Status.ReceivedSizes;

    auto showSize = [&](bool on) {
        cache_.SetShown(size, sizeBit, on);
        // The captions have no cache bit, so their state is asked of the widget. isVisibleTo
        // answers for the case that the form is shown, so a hidden form alone does not look like a
        // change.
        if (sizeCaption->isVisibleTo(this) != on) sizeCaption->setVisible(on);
        cache_.SetShown(bar, barBit, on);
    };
    auto showCps = [&](bool on) {
        cache_.SetShown(cps, cpsBit, on);
        if (cpsCaption->isVisibleTo(this) != on) cpsCaption->setVisible(on);
        if (time->isVisibleTo(this) != on) time->setVisible(on);
        if (timeCaption->isVisibleTo(this) != on) timeCaption->setVisible(on);
    };
    // Stays 0 unless a file has started, so that the session gauge below then counts only what
    // sessionDone holds.
    int64_t position = 0;
    if (!batch) {
        showSize(false);
        showCps(false);
        cache_.SetLabel(file, fileSlot, LngStr(LngXferIdle));
    } else if (batch->StartTime != 0) {
        position = batch->Position;
        if (send) {
            // What still waits in OutPending is not counted as sent: position 5000 with 1200
            // pending shows 3800. The subtraction is made only when the result stays above zero,
            // and a negative count is taken as 0.
            if (snapshot.OutPending < position) position -= std::max(snapshot.OutPending, 0);
        } else {
            position += batch->IncompleteBytes;
        }
        auto ini = MemVorIni();
        const TTransferFigures figures = TransferFigures({.Position = position,
                                                          .Size = batch->Size,
                                                          .StartOffset = batch->RestartOffset,
                                                          .StartTime = batch->StartTime,
                                                          .Now = UnixNow(),
                                                          .SessionTotal = sessionTotal,
                                                          .SessionDone = sessionDone,
                                                          .MinSecs = ini->CPS_MinSecs,
                                                          .MinBytes = ini->CPS_MinBytes},
                                                         !send);
        int64_t max = batch->Size;
        // Capped at the file size so that the bar cannot run past its end. For size 200000 and
        // position 50000, eleven halvings then give 24 of 97.
        int64_t pos = std::min<int64_t>(position, max);
        ScaleToBits(max, pos);
        cache_.SetBarValues(bar, side, static_cast<int>(pos), static_cast<int>(max));
        cache_.SetLabel(size, send ? SlotSndSize : SlotRcvSize, figures.SizeText);
        showSize(true);
        // Without figures to show, the labels keep their old text, which is not seen because
        // showCps hides them next.
        if (figures.ShowCps) {
            cache_.SetLabel(cps, send ? SlotSndCps : SlotRcvCps, figures.CpsText);
            cache_.SetLabel(time, send ? SlotSndTime : SlotRcvTime, figures.TimeText);
        }
        showCps(figures.ShowCps);
        cache_.SetLabel(file, fileSlot, batch->FileName);
        if (!send) receiving = true;
    } else {
        showSize(false);
        showCps(false);
        cache_.SetBarValues(bar, side, 0, 0);
        // With no start time the status picks the text: 0 for the start, 2 for the end and any
        // other value for waiting.
        const int status = static_cast<int>(batch->Status);
        cache_.SetLabel(file, fileSlot,
                        LngStr(status == 0   ? LngXferInit
                               : status == 2 ? LngXferEnd
                                             : LngXferWait));
    }
    const int64_t done = sessionDone + position;
    // The gauge needs a known total that is not yet exceeded. With a total of 3000, 2800 done and
    // 500 in the current file, done is 3300 and the gauge is hidden.
    const bool pie = sessionTotal != 0 && sessionTotal >= done;
    cache_.SetShown(total, totBit, pie);
    if (pie) {
        int64_t max = sessionTotal;
        int64_t progress = done;
        // The gauge takes int values. A total of 3000000000 with 1500000000 done is halved once,
        // to 1500000000 and 750000000; progress is not above max, so it fits too.
        while (max > 0x7FFFFFFF) {
            max >>= 1;
            progress >>= 1;
        }
        cache_.SetGaugeValues(total, side, static_cast<int>(progress), static_cast<int>(max));
    }
}

// Enables the commands that depend on the kind of view. For a line view the skip, refuse and
// answer controls are left alone, since ShowLineView sets them from its snapshot.
void TMailerForm::SetLineCommands(bool isLine) {
    // LineListed is asked before anything reads the line: an ended line may be freed already, and
    // the snapshot calls below run only when this is true.
    const bool line = isLine && LineListed(line_);
    cache_.SetEnabled(ByName<QAction>("mlClose"), BitClose, line);
    SetResetCommand(line);
    bool timer = false;
    if (line) timer = TimerInstalled(CopyLineSnapshot(*line_).Status.PublicTimer);
    cache_.SetEnabled(ByName<QAction>("mlSendMdmCmds"), BitSendMdmCmds,
                      line && CopyLineSnapshot(*line_).ModemCmdAllowed);
    cache_.SetEnabled(ByName<QAction>("mlResetTimeout"), BitResetTimeout, timer);
    cache_.SetEnabled(ByName<QAction>("mlIncTimeout"), BitIncTimeout, timer);
    cache_.SetEnabled(ByName<QPushButton>("bStart"), BitResetTimeoutButton, timer);
    cache_.SetEnabled(ByName<QPushButton>("bAdd"), BitIncTimeoutButton, timer);
    if (!isLine) {
        const bool selected = PollsListView->currentItem() != nullptr;
        const bool any = PollCount() > 0;
        // Each row names the menu item, the popup item and the button of one command. The row
        // number is added to the three base bits, so the order here fixes which cache bit belongs
        // to which control; offset 4 is taken by the delete-all controls below.
        const char* rowItems[][3] = {{"mpPause", "ppPause", "bPause"},
                                     {"mpTrace", "ppTracePoll", "bTracePoll"},
                                     {"mpReset", "ppResetPoll", "bResetPoll"},
                                     {"mpDelete", "ppDeletePoll", "bDeletePoll"}};
        int bit = 0;
        for (const auto& items : rowItems) {
            cache_.SetEnabled(ByName<QAction>(items[0]), BitPollMenu + bit, selected);
            cache_.SetEnabled(ByName<QAction>(items[1]), BitPollPopup + bit, selected);
            cache_.SetEnabled(ByName<QPushButton>(items[2]), BitPollButton + bit, selected);
            ++bit;
        }
        // Deleting all polls needs no selected row, only that there is a poll.
        cache_.SetEnabled(ByName<QAction>("mpDeleteAll"), BitPollMenu + 4, any);
        cache_.SetEnabled(ByName<QAction>("ppDeleteAllPolls"), BitPollPopup + 4, any);
        cache_.SetEnabled(ByName<QPushButton>("bDeleteAllPolls"), BitPollButton + 4, any);
        // Outside a line view nothing of a session can be asked for.
        cache_.SetEnabled(ByName<QPushButton>("bSkip"), BitSkip, false);
        cache_.SetEnabled(ByName<QPushButton>("bRefuse"), BitRefuse, false);
        cache_.SetEnabled(ByName<QAction>("mlSkip"), BitSkipMenu, false);
        cache_.SetEnabled(ByName<QAction>("mlRefuse"), BitRefuseMenu, false);
        cache_.SetEnabled(ByName<QPushButton>("bAnswer"), BitAnswer, false);
        cache_.SetEnabled(ByName<QAction>("mlAnswer"), BitAnswerMenu, false);
    }
}
