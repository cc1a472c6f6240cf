#pragma once
// The thread base of the line thread.

#include "core/base/xBase.h"
#include "core/threads/xThreads.h"

class TCommThread : public T_Thread {
public:
    explicit TCommThread(std::string name = "Abstract Comm") : T_Thread(std::move(name)) {}
};
