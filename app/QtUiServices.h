#pragma once
// The notices and question boxes of the program, shown with Qt.

#include "core/base/NoticeOnStderr.h"
#include "core/base/xBase.h"

#include <atomic>
#include <string>
#include <vector>

class TQtUiServices : public TUiServices {
public:
    void ShowTimedNotice(const std::string& text) override;
    int MessageBox(const TMsgBoxRequest& request) override;
    int WheelScrollLines() override;

    // Where nobody can answer (no display, or the program was told to end), questions get their
    // cancelling answer at once and notices go to stderr; both are written there.
    void SetUnattended(bool value) {
        unattended_ = value;
        SetNoticesOnStderr(value);
    }
    bool Unattended() const { return unattended_; }
    // The last notice shown, so that a refused start can name its reason on stderr.
    const std::string& LastNotice() const { return lastNotice_; }
    // While held, unattended notices are kept instead of written: a refused start writes its one
    // line with the reason, a start that goes on writes what it kept.
    void HoldNotices() { holding_ = true; }
    void ReleaseNotices(bool write);

private:
    std::atomic<bool> unattended_{false};
    bool holding_ = false;
    std::vector<std::string> held_;
    std::string lastNotice_;
};

// The answer that gives up: Cancel where the box has it, else No, Abort or OK.
int CancellingAnswer(uint32_t flags);
