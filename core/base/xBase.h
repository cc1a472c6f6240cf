#pragma once
// The base library: events, messages to the main thread, the per-thread error text, notices and
// the language strings, the environment and memory wiping.

#include "core/base/ClassName.h"
#include "core/base/CritSec.h"
#include "core/base/Environment.h"
#include "core/base/ErrorMsg.h"
#include "core/base/Events.h"
#include "core/base/Lcg.h"
#include "core/base/LngTools.h"
#include "core/base/MessageIds.h"
#include "core/base/Messages.h"
#include "core/base/NTdyn.h"
#include "core/base/Notices.h"
#include "core/base/TObject.h"
#include "core/base/Version.h"
#include "core/base/WSock.h"
#include "core/base/WipeMemory.h"
#include "core/text/Format.h"
#include "core/text/GlobalFail.h"
