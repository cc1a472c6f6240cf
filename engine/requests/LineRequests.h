#pragma once
// The line's session as the request answering sees it.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/requests/LineRequests.h is private to the engine; include engine/Mailer.h"
#endif

#include "engine/requests/FileRequests.h"

TSrifFacts LineSrifFacts(TMailerThread& line);
