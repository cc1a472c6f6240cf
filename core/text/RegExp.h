#pragma once
// Regular expressions: the PCRE2 wrapper and the cache of compiled patterns.

#include "core/text/Pcre.h"
#include "core/text/RegExpCache.h"
