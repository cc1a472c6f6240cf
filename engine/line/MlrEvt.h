#pragma once
// The commands queued to a line thread: made on any thread, run on the line thread between two
// steps. Texts are own copies, taken when the command is made.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/line/MlrEvt.h is private to the engine; include engine/Mailer.h"
#endif

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/xBase.h"
#include "engine/Mailer.h"
#include "engine/line/MailerState.h"

class TMailerThread;

class TMlrEvt : public TObject {
public:
    virtual void Run(TMailerThread& line) = 0;
};

class TMlrEvtSkip : public TMlrEvt {
public:
    void Run(TMailerThread& line) override;
};

class TMlrEvtRefuse : public TMlrEvt {
public:
    void Run(TMailerThread& line) override;
};

class TMlrEvtAnswer : public TMlrEvt {
public:
    void Run(TMailerThread& line) override;
};

class TMlrEvtClearTmrPublic : public TMlrEvt {
public:
    void Run(TMailerThread& line) override;
};

class TMlrEvtIncTmrPublic : public TMlrEvt {
public:
    void Run(TMailerThread& line) override;
};

// The three ways a line is closed: they differ in the line they log.
class TMlrEvtTerminate : public TMlrEvt {
public:
    void Run(TMailerThread& line) override;

protected:
    virtual const char* Reason() const = 0;
};

class TMlrEvtOperatorTerminate : public TMlrEvtTerminate {
protected:
    const char* Reason() const override { return "Closed by system operator"; }
};

class TMlrEvtFlagTerminate : public TMlrEvtTerminate {
protected:
    const char* Reason() const override { return "Closed by file-flag"; }
};

class TMlrEvtShutdownTerminate : public TMlrEvtTerminate {
protected:
    const char* Reason() const override { return "Closed by mailer shutdown"; }
};

class TMlrEvtPollsRecalc : public TMlrEvt {
public:
    void Run(TMailerThread& line) override;
};

// The operator's toss of the partial-receive list: whatever is complete goes to the inbound now.
class TMlrEvtTossBwz : public TMlrEvt {
public:
    void Run(TMailerThread& line) override;
};

class TMlrEvtChStatus : public TMlrEvt {
public:
    explicit TMlrEvtChStatus(TMailerState state) : State(state) {}
    void Run(TMailerThread& line) override;
    const TMailerState State;
};

class TMlrEvtEnterMdmCmds : public TMlrEvt {
public:
    explicit TMlrEvtEnterMdmCmds(HWND window) : Window(window) {}
    void Run(TMailerThread& line) override;
    const HWND Window;
};

class TMlrEvtSendMdmCmd : public TMlrEvt {
public:
    explicit TMlrEvtSendMdmCmd(std::string text) : Text(std::move(text)) {}
    void Run(TMailerThread& line) override;
    const std::string Text;
};

// A watchdog's action. With groups (the texts of the match's groups, the whole match first),
// "$N" in the command stands for group N, put in where the action uses it as one safe piece.
class TMlrEvtLogAndExtApp : public TMlrEvt {
public:
    TMlrEvtLogAndExtApp(std::string command, std::string logText, std::vector<std::string> groups = {})
        : Command(std::move(command)), LogText(std::move(logText)), Groups(std::move(groups)) {}
    void Run(TMailerThread& line) override;
    const std::string Command;
    const std::string LogText;
    const std::vector<std::string> Groups;
};

class TMlrEvtLogAndCancel : public TMlrEvt {
public:
    explicit TMlrEvtLogAndCancel(std::string logText) : LogText(std::move(logText)) {}
    void Run(TMailerThread& line) override;
    const std::string LogText;
};
