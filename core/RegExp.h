#pragma once
// Regular expressions: the PCRE2 wrapper and the cache of compiled patterns.

#include "core/Pcre.h"
#include "core/RegExpCache.h"
