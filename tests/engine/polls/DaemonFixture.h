#pragma once
// The TCP/IP daemon of a test station (2:5020/2, station files below the test's directory): the
// polls list with polls.log, the daemon's log and the window that takes the sockets' hand-overs
// and keeps the lines' end messages for the test. A test sets its listening ports and its nodes,
// then starts the daemon with RunDaemon.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/Messages.h"
#include "core/ftn/xFido.h"
#include "lines/IpMessages.h"
#include "tests/engine/LineFixture.h"

// The program's window as the daemon sees it: the sockets' hand-overs are taken at once, on the
// thread that posts them; the lines that ended wait until the test frees them, as the window's
// dispatcher would.
class TDaemonTestWindow : public TWindowSink {
public:
    void Post(TWinMsg msg) override;
    void Send(TWinMsg msg, const THandle*) override { Post(std::move(msg)); }
    std::vector<TMailerThread*> TakeEnded();

private:
    std::mutex lock_;
    std::vector<TMailerThread*> ended_;
};

class DaemonStationTest : public LineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The three listening port lists: raw EMSI, telnet, BinkP ("" for none).
    static void ListenOn(const std::string& raw, const std::string& telnet, const std::string& binkp);
    // The node's TCP/IP ways, as the configuration's node override gives them.
    static void IpOverride(const TFidoAddress& addr, const std::string& text);
    static void AddPassword(const TFidoAddress& addr, const std::string& password);

    std::string PollsLogText() const;
    std::string DaemonLogText() const;
    // A file of this content comes into the directory within a minute.
    static bool Arrives(const std::string& dir, const std::string& content);

    // Frees the lines that have ended, as the window's dispatcher does; how many.
    int FreeEndedLines();

    std::shared_ptr<TDaemonTestWindow> window_;
    HWND windowHandle_ = 0;
};
