#pragma once
// One session of a protocol the way the line thread runs it, with the harness's file callbacks;
// prints the summary line and gives the exit status.

#include "lines/Port.h"
#include "protocols/Protocol.h"
#include "tools/xfer/XferLog.h"
#include "tools/xfer/XferOptions.h"

constexpr int XferExitOk = 0;
constexpr int XferExitFailed = 1;
constexpr int XferExitUsage = 2;

int RunXferSession(const TXferOptions& options, TBaseProtocol& protocol, TPort& port, TXferLog& log);
