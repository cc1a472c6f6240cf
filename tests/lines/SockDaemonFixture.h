/*
 * SetUp installs a logger and two consumers before a test starts the daemon itself, so what the
 * daemon hands over from its first moment on is collected. The callbacks append to vectors under
 * lock_, and the helpers read them under the same mutex. TearDown unwinds in a fixed order: daemon
 * threads, consumers, collected objects, then the daemon.
 */
#pragma once
// A running TCP/IP daemon for the socket tests: it collects the connections and results handed
// to the main thread and the daemon's log lines, and shuts the daemon down after each test.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/threads/Ticks.h"
#include "lines/xSock.h"
#include "tests/support/WaitFor.h"

inline TIntArray Ports(std::initializer_list<int32_t> ports) {
    TIntArray a;
    for (int32_t p : ports) IntArrayAdd(a, p);
    return a;
}

// A running daemon whose handed-over connections the test collects.
class SockDaemonFixture : public ::testing::Test {
protected:
    void SetUp() override {
        StartTickThread();
        window_ = std::make_unique<TIpMessageWindow>();
        SetDaemonLogger([this](int, const std::string& text) {
            std::lock_guard guard(lock_);
            log_.push_back(text);
        });
        SetIpIncomingConsumer([this](std::unique_ptr<TNewIpInLine> line) {
            // With takeIncoming_ false the line is destroyed on return, which stands for a main
            // thread that takes no calls.
            if (!takeIncoming_) return;
            std::lock_guard guard(lock_);
            incoming_.push_back(std::move(line));
        });
        SetIpConnectConsumer([this](std::unique_ptr<TWSAConnectResult> result) {
            std::lock_guard guard(lock_);
            results_.push_back(std::move(result));
        });
    }
    void TearDown() override {
        if (DaemonStarted()) {
            StopDaemonThreads();
            CloseDaemonSockets();
            ReapConnectThreads();
        }
        SetIpIncomingConsumer(nullptr);
        SetIpConnectConsumer(nullptr);
        // The collected lines and results own their ports, so they must go before the socket count
        // at the end is checked.
        incoming_.clear();
        results_.clear();
        if (DaemonStarted()) ShutdownDaemon();
        SetDaemonLogger(nullptr);
        // The proxy and the reply limit outlive the fixture object, so they are put back for the
        // next test.
        SetDaemonProxy({});
        Socks4ReplyLimitMs = Socks4ReplyLimitDefaultMs;
        window_.reset();
        StopTickThread();
        EXPECT_EQ(SocksAlloc, 0);
    }

    size_t IncomingCount() {
        std::lock_guard guard(lock_);
        return incoming_.size();
    }
    std::string Log() {
        std::lock_guard guard(lock_);
        std::string all;
        for (const std::string& l : log_) all += l + "\n";
        return all;
    }
    // The result of one connection attempt.
    std::unique_ptr<TWSAConnectResult> Connect(const std::string& host, int32_t port,
                                               uint8_t core = CoreBinkp) {
        // Run one attempt at a time: the wait ends at any result, and the oldest is returned. Null
        // means that none came within 30 seconds.
        StartConnect(host, nullptr, core, port);
        WaitUntil(
            [&] {
                // Locked only for each look, so that the consumer can get in between two polls.
                std::lock_guard guard(lock_);
                return !results_.empty();
            },
            std::chrono::seconds(30));
        ReapConnectThreads();
        std::lock_guard guard(lock_);
        if (results_.empty()) return nullptr;
        auto r = std::move(results_.front());
        results_.erase(results_.begin());
        return r;
    }

    std::unique_ptr<TIpMessageWindow> window_;
    std::mutex lock_;
    std::vector<std::string> log_;
    std::vector<std::unique_ptr<TNewIpInLine>> incoming_;
    std::vector<std::unique_ptr<TWSAConnectResult>> results_;
    bool takeIncoming_ = true;
};
