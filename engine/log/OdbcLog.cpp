/*
 * Copies log lines into a database table through ODBC on a thread of its own, so the threads that
 * log only append to a queue. StartOdbcLog installs OdbcLogWrite as the line tap and starts the
 * thread, which connects in its first step and then wakes to flush the queue. Errors gather in
 * memory until SetOdbcErrorFile names a file for them. A failed connection or a failed first
 * insert ends the thread; StopOdbcLog removes the tap, asks the thread to end and waits for it.
 */
#include "engine/log/OdbcLog.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "core/base/Events.h"
#include "core/io/LogFile.h"
#include "core/text/Escapes.h"
#include "core/text/Format.h"
#include "core/text/TimeText.h"
#include "core/text/TimeUtil.h"
#include "core/threads/Thread.h"
#include "engine/log/LogLine.h"
#include "platform/Odbc.h"

namespace {

using namespace plat;

// Prepared once and run for each record. The values come from bound buffers, so the text of a log
// line does not become part of the SQL.
constexpr const char* InsertSql =
    "INSERT INTO LogStrings (Logger, RecTag, RecTime, RecMsg) VALUES (?, ?, ?, ?)";
// The column size of the two texts; a text is cut to one less and ends in NUL.
constexpr size_t OdbcTextSize = 255;
// Error lines kept while the error log is not yet named.
constexpr size_t MaxErrorLines = 256;

struct TOdbcLogRec {
    std::string Logger;
    char Tag = ' ';
    uint32_t Time = 0;
    std::string Message;
};

// The buffers bound to the statement's parameters.
struct TOdbcParams {
    char Logger[OdbcTextSize + 1] = {};
    char Tag[2] = {};
    OdbcTimestamp Time;
    char Message[OdbcTextSize + 1] = {};
    // Tells the driver that the text ends at its NUL, so no length has to be set for each record.
    OdbcLen LoggerInd = OdbcNts;
    OdbcLen TagInd = OdbcNts;
    OdbcLen TimeInd = 0;
    OdbcLen MessageInd = OdbcNts;
};

// Copies at most OdbcTextSize - 1 bytes, never the first part of a UTF-8 sequence alone.
void CopyCut(char* target, std::string_view text) {
    // For a 300-byte text n starts at 254. If a two-byte character fills bytes 253 and 254, byte
    // 254 is a continuation byte, n drops to 253 and the whole character is left out.
    size_t n = std::min(text.size(), OdbcTextSize - 1);
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(target, text.data(), n);
    target[n] = '\0';
}

std::string NowText() {
    return UnixTimeStr(UnixTimeLocal());
}

// The queue, the error list and the error file have separate locks because logging threads and the
// caller of SetOdbcErrorFile reach them too. The ODBC handles and params_ have no lock: they are
// used only from InvokeExec and InvokeDone and the helpers these call.
class TOdbcLogThread : public T_Thread {
public:
    explicit TOdbcLogThread(TOdbcLogSettings settings)
        : T_Thread("ODBC Logger"), settings_(std::move(settings)), wake_(CreateEvtA()),
          firstConnect_(CreateEvt(false)) {}
    ~TOdbcLogThread() override {
        CloseAndZero(wake_);
        CloseAndZero(firstConnect_);
    }

    bool Accepting() const { return accepting_; }
    void Queue(TOdbcLogRec rec) {
        {
            std::lock_guard guard(queueLock_);
            queue_.push_back(std::move(rec));
        }
        SetEvt(wake_);
    }
    size_t QueuedCount() {
        std::lock_guard guard(queueLock_);
        return queue_.size();
    }
    void SetErrorFile(const std::string& name) {
        std::lock_guard guard(errorLock_);
        errorFile_ = name;
    }
    void WaitFirstConnect() { WaitEvtInf(firstConnect_); }
    void Stop() {
        // Set before the event, so that the thread finds the flag already up when it wakes.
        Terminated = true;
        SetEvt(wake_);
    }

    void WriteOdbcErrors() {
        std::vector<std::string> lines;
        std::string file;
        {
            std::lock_guard guard(errorLock_);
            // Until a file is named the lines stay in errors_ for a later call.
            if (errorFile_.empty()) return;
            lines.swap(errors_);
            file = errorFile_;
        }
        // A second lock guards errorHandle_, since both the logger thread and SetOdbcErrorFile
        // write here. AddError needs only errorLock_ and so does not wait for the disk.
        std::lock_guard guard(fileLock_);
        for (const std::string& line : lines)
            if (OpenLogFile(file, errorHandle_)) (void)WriteLogLine(line, errorHandle_);
    }

protected:
    void InvokeExec() override {
        if (!started_) {
            started_ = true;
            if (!ConnectOdbc()) GiveUp();
            // Set after a failure too, because SetOdbcErrorFile waits for this event without a
            // time limit.
            SetEvt(firstConnect_);
            return;
        }
        WaitEvtInf(wake_);
        FlushOdbcQueue();
    }

    // Every failure here is written to the error log and the ending goes on: the program is
    // shutting down or logging without the database, and neither is a reason to restart.
    void InvokeDone() override {
        accepting_ = false;
        // Lines queued while the last flush ran are still written.
        if (stmt_ && !givenUp_) FlushOdbcQueue();
        // Handles go in the reverse order of their making, with the disconnect before the
        // connection is freed, as ODBC requires. One that cannot be freed stays non-null, which
        // keeps the library loaded below.
        if (stmt_ &&
            CheckOdbc(odbc_.FreeHandle(OdbcHandleStmt, stmt_), "SQLFreeHandle", stmt_, OdbcHandleStmt))
            stmt_ = nullptr;
        if (connected_ && CheckOdbc(odbc_.Disconnect(dbc_), "SQLDisconnect", dbc_, OdbcHandleDbc))
            connected_ = false;
        if (dbc_ && CheckOdbc(odbc_.FreeHandle(OdbcHandleDbc, dbc_), "SQLFreeHandle", dbc_, OdbcHandleDbc))
            dbc_ = nullptr;
        if (env_ && CheckOdbc(odbc_.FreeHandle(OdbcHandleEnv, env_), "SQLFreeHandle", env_, OdbcHandleEnv))
            env_ = nullptr;
        std::string error;
        // A handle the manager refused to free would be left to a library that is gone.
        if (!stmt_ && !dbc_ && !env_ && !odbc_.Unload(error))
            AddError(Format("! %s UnloadOdbc(): %s", NowText(), error));
        WriteOdbcErrors();
    }

private:
    void AddError(std::string line) {
        std::lock_guard guard(errorLock_);
        if (errors_.size() >= MaxErrorLines) errors_.erase(errors_.begin());
        errors_.push_back(std::move(line));
    }

    // Returns true on success, with or without driver information; otherwise it queues one error
    // line and returns false. For a failed allocation the callers pass the parent handle, where
    // ODBC puts the diagnostics. The environment has no parent, so its line shows only the return
    // code.
    bool CheckOdbc(OdbcReturn r, std::string_view function, OdbcHandle handle, int16_t handleType) {
        if (r == OdbcSuccess || r == OdbcSuccessWithInfo) return true;
        std::string line = Format("! %s %s()=%d", NowText(), function, r);
        OdbcDiag diag;
        if (handle) {
            OdbcReturn d = odbc_.GetDiagRec(handleType, handle, diag);
            if (d == OdbcSuccess || d == OdbcSuccessWithInfo)
                line +=
                    Format("; SQLSTATE=%s, NativeError=%d, MessageText=%s", EscapeControlChars(diag.State),
                           diag.NativeError, EscapeControlChars(diag.Message));
        }
        AddError(std::move(line));
        return false;
    }

    // Stops at the first failure and frees nothing itself: InvokeDone releases whatever was made
    // up to then.
    bool ConnectOdbc() {
        std::string error;
        if (!odbc_.Load(settings_.Library, error)) {
            AddError(Format("! %s LoadOdbc(): %s", NowText(), error));
            return false;
        }
        if (!CheckOdbc(odbc_.AllocHandle(OdbcHandleEnv, nullptr, env_), "SQLAllocHandle", nullptr, 0))
            return false;
        // ODBC wants the version declared before a connection handle is allocated from the
        // environment.
        if (!CheckOdbc(odbc_.SetEnvAttr(env_, OdbcAttrOdbcVersion, OdbcVersion3), "SQLSetEnvAttr", env_,
                       OdbcHandleEnv))
            return false;
        if (!CheckOdbc(odbc_.AllocHandle(OdbcHandleDbc, env_, dbc_), "SQLAllocHandle", env_, OdbcHandleEnv))
            return false;
        if (!CheckOdbc(odbc_.Connect(dbc_, settings_.DataSource), "SQLConnect", dbc_, OdbcHandleDbc))
            return false;
        // Noted at once, so that a failure in the steps below still leads to a disconnect.
        connected_ = true;
        if (!CheckOdbc(odbc_.AllocHandle(OdbcHandleStmt, dbc_, stmt_), "SQLAllocHandle", dbc_, OdbcHandleDbc))
            return false;
        if (!CheckOdbc(odbc_.Prepare(stmt_, InsertSql), "SQLPrepare", stmt_, OdbcHandleStmt)) return false;
        // The numbers follow the question marks in InsertSql, and binding stops at the first one
        // that fails.
        return Bind(1, OdbcCChar, OdbcSqlChar, OdbcTextSize, params_.Logger, sizeof params_.Logger,
                    &params_.LoggerInd) &&
               Bind(2, OdbcCChar, OdbcSqlChar, 1, params_.Tag, sizeof params_.Tag, &params_.TagInd) &&
               Bind(3, OdbcTypeTimestamp, OdbcTypeTimestamp, 19, &params_.Time, sizeof params_.Time,
                    &params_.TimeInd) &&
               Bind(4, OdbcCChar, OdbcSqlChar, OdbcTextSize, params_.Message, sizeof params_.Message,
                    &params_.MessageInd);
    }

    bool Bind(uint16_t number, int16_t cType, int16_t sqlType, uint64_t size, void* value, size_t length,
              OdbcLen* indicator) {
        return CheckOdbc(odbc_.BindParameter(stmt_, number, cType, sqlType, size, 0, value,
                                             static_cast<OdbcLen>(length), indicator),
                         "SQLBindParameter", stmt_, OdbcHandleStmt);
    }

    void FlushOdbcQueue() {
        std::vector<TOdbcLogRec> records;
        {
            std::lock_guard guard(queueLock_);
            // Taking the whole queue in one swap lets other threads go on logging while the
            // inserts run.
            records.swap(queue_);
        }
        for (const TOdbcLogRec& rec : records) {
            // The statement holds the addresses of these buffers, so filling them is enough to set
            // the values of the next Execute.
            CopyCut(params_.Logger, rec.Logger);
            CopyCut(params_.Message, rec.Message);
            params_.Tag[0] = rec.Tag;
            const TSystemTime t = UnixToSysTime(rec.Time);
            params_.Time = {static_cast<int16_t>(t.Year), t.Month, t.Day, t.Hour, t.Minute, t.Second, 0};
            if (CheckOdbc(odbc_.Execute(stmt_), "SqlExecute", stmt_, OdbcHandleStmt)) {
                executedOnce_ = true;
                continue;
            }
            // If the very first insert fails, the database is given up and the remaining records
            // are dropped. Once one has worked, a failure costs only its own record: of three,
            // with the second failing, the first and third are stored.
            const bool givingUp = !executedOnce_;
            if (givingUp) GiveUp();
            WriteOdbcErrors();
            if (givingUp) return;
        }
    }

    // Ends the thread at the end of this step; from now on nothing more is queued.
    void GiveUp() {
        // Kept apart from accepting_, which InvokeDone clears on a normal end as well: this flag
        // is what makes it skip the last flush.
        givenUp_ = true;
        accepting_ = false;
        Terminated = true;
        std::lock_guard guard(queueLock_);
        queue_.clear();
    }

    const TOdbcLogSettings settings_;
    OdbcLibrary odbc_;
    THandle wake_;
    THandle firstConnect_;
    bool started_ = false;
    // Atomic because logging threads read it without a lock.
    std::atomic<bool> accepting_{true};
    bool givenUp_ = false;

    std::mutex queueLock_;
    std::vector<TOdbcLogRec> queue_;

    std::mutex errorLock_;
    std::vector<std::string> errors_;
    std::string errorFile_;
    std::mutex fileLock_;
    File errorHandle_;

    OdbcHandle env_ = nullptr;
    OdbcHandle dbc_ = nullptr;
    OdbcHandle stmt_ = nullptr;
    bool connected_ = false;
    bool executedOnce_ = false;
    // Bound by address in ConnectOdbc and read at each Execute, so it must stay in place as long
    // as the statement is used.
    TOdbcParams params_;
};

std::mutex threadLock;
std::shared_ptr<TOdbcLogThread> odbcThread;

// Hands out a shared copy, so the thread object stays alive for the caller even if Forget drops it
// meanwhile.
std::shared_ptr<TOdbcLogThread> CurrentThread() {
    std::lock_guard guard(threadLock);
    return odbcThread;
}

// Takes the thread out when it is still the one given.
void Forget(const std::shared_ptr<TOdbcLogThread>& thread) {
    std::lock_guard guard(threadLock);
    if (odbcThread == thread) odbcThread.reset();
}

} // namespace

void StartOdbcLog(const TOdbcLogSettings& settings) {
    auto thread = std::make_shared<TOdbcLogThread>(settings);
    thread->SetPriority(plat::ThreadPriority::BelowNormal);
    {
        std::lock_guard guard(threadLock);
        odbcThread = thread;
    }
    // In place before the thread runs, so lines logged during the connection attempt wait in the
    // queue.
    SetLogLineTap(OdbcLogWrite);
    thread->SetSuspended(false);
}

// Blocks until the first connection attempt is over, then writes the errors gathered so far.
// Returns false when there is no thread or it has stopped accepting; in the second case it waits
// for the thread to end and forgets it.
bool SetOdbcErrorFile(const std::string& fileName) {
    std::shared_ptr<TOdbcLogThread> thread = CurrentThread();
    if (!thread) return false;
    thread->SetErrorFile(fileName);
    thread->WaitFirstConnect();
    thread->WriteOdbcErrors();
    if (thread->Accepting()) return true;
    thread->WaitFor();
    Forget(thread);
    return false;
}

void OdbcLogWrite(std::string_view logger, char tag, uint32_t time, std::string_view message) {
    std::shared_ptr<TOdbcLogThread> thread = CurrentThread();
    if (!thread || !thread->Accepting()) return;
    // The record takes its own copies, because the views need not outlive the tap call.
    thread->Queue({std::string(logger), tag, time, std::string(message)});
}

void StopOdbcLog() {
    std::shared_ptr<TOdbcLogThread> thread = CurrentThread();
    // Cleared first, and even without a thread, so that new lines stop coming before the thread is
    // told to end. A tap call already under way may still queue one, which the flush in InvokeDone
    // can pick up.
    SetLogLineTap({});
    if (!thread) return;
    thread->Stop();
    thread->WaitFor();
    Forget(thread);
}

// Records that a running flush has already taken are not counted.
size_t OdbcQueuedCount() {
    std::shared_ptr<TOdbcLogThread> thread = CurrentThread();
    return thread ? thread->QueuedCount() : 0;
}
