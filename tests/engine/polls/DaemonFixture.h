#pragma once
// The TCP/IP daemon of a test station (2:5020/2, station files below the test's directory): the
// polls list with polls.log, the daemon's log and the window that takes the sockets' hand-overs.
// A test sets its listening ports and its nodes, then starts the daemon with RunDaemon.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/ftn/xFido.h"
#include "lines/IpMessages.h"
#include "tests/engine/LineFixture.h"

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

    std::unique_ptr<TIpMessageWindow> window_;
};
