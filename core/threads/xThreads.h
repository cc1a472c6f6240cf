#pragma once
// Worker threads and the tick thread, the event waiter, the threads' statistics, the fatal-error
// restart and the start and end of the base services.

#include "core/threads/BaseInit.h"
#include "core/threads/EventWaiter.h"
#include "core/threads/FatalRestart.h"
#include "core/threads/Thread.h"
#include "core/threads/ThreadsLog.h"
#include "core/threads/Ticks.h"
