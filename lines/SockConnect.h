#pragma once
// "Socket Connector": one outgoing connection attempt (resolve, ping gate, connect, SOCKS4),
// whose result goes to the main thread with message 5262.

#include <cstdint>
#include <memory>
#include <string>

#include "core/base/xBase.h"
#include "core/threads/xThreads.h"
#include "lines/SockDaemon.h"
#include "lines/SockHandle.h"

class TWSAConnectThread : public T_Thread {
public:
    TWSAConnectThread(const std::string& host, TFidoPoll* poll, uint8_t core, int32_t tcpPort);
    ~TWSAConnectThread() override;

    // Ends the attempt: every wait of it ends at once.
    void Stop();

protected:
    void InvokeExec() override;

private:
    // The socket error, 0 when connected.
    int32_t Connect();

    bool connected_ = false;
    std::string host_;
    std::unique_ptr<TWSAConnectResult> result_;
    int32_t tcpPort_;
    uint8_t core_;
    THandle connectEvent_;
    TSockHandle socket_;
    uint32_t target_ = 0;
};
