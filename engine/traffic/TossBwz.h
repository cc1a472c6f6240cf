#pragma once
// Places the complete files of the partial-receive store whose placing failed before (a
// directory that could not be made, a name taken), at most once in two minutes unless forced.

#include "core/threads/Ticks.h"

class TTrafficHost;

void TossBwzStore(TTrafficHost& host, TickTimer& timer, bool force);
