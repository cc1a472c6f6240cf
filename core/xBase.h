#pragma once
// The base library: threads, ticks and timers, events, errors and the fatal-error restart.

#include "core/BaseInit.h"
#include "core/EventWaiter.h"
#include "core/Events.h"
#include "core/FatalRestart.h"
#include "core/Format.h"
#include "core/GlobalFail.h"
#include "core/Messages.h"
#include "core/Thread.h"
#include "core/ThreadsLog.h"
#include "core/Ticks.h"
#include "core/Version.h"
