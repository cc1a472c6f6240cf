/*
 * Watches the ini file's write time from an idle-priority thread and reloads the in-memory
 * settings when it differs from storedIniTime. StartIniLookUp records the current time first, so
 * the thread's first check does not reload an unchanged file.
 */
#include "app/IniThrd.h"

#include <atomic>
#include <memory>

#include "config/ini/MemVorIni.h"
#include "config/ini/VorIni.h"
#include "core/base/xBase.h"
#include "core/threads/xThreads.h"
#include "platform/FileIo.h"
#include "widgets/TrayIcon.h"

namespace {

std::atomic<uint64_t> storedIniTime{0};

class TIniLookUp : public T_Thread {
public:
    TIniLookUp() : T_Thread("IniLookUp"), sleep_(CreateEvt(false)) {}
    ~TIniLookUp() override { CloseAndZero(sleep_); }

    // Ends the one-second wait at once, so that shutdown does not wait for it.
    void Stop() {
        Terminated = true;
        SetEvt(sleep_);
    }

protected:
    void InvokeExec() override {
        CheckIniChanged(true);
        // While the program is minimized the loop keeps waiting, so the file is not checked again
        // until the window is back or Stop sets Terminated.
        do WaitEvt(sleep_, 1000);
        while (AppMinimized && !Terminated);
    }

private:
    // A one-second sleep that Stop cuts short.
    THandle sleep_;
};

std::unique_ptr<TIniLookUp> iniLookUp;

} // namespace

void CheckIniChanged(bool reload) {
    TVorIni* ini = VorIni();
    if (!ini) return;
    uint64_t time = 0;
    if (!plat::FileWriteTime(ini->IniFileName(), time) || time == storedIniTime) return;
    if (reload) TMemVorIni::Reload();
    storedIniTime = time;
}

void StartIniLookUp() {
    CheckIniChanged(false);
    iniLookUp = std::make_unique<TIniLookUp>();
    iniLookUp->SetSuspended(false);
    iniLookUp->SetPriority(plat::ThreadPriority::Idle);
}

void StopIniLookUp() {
    if (!iniLookUp) return;
    // The thread must have ended before the object goes, because its destructor closes the event
    // the thread waits on.
    iniLookUp->Stop();
    iniLookUp->WaitFor();
    iniLookUp.reset();
}
