#pragma once
// Text helpers of the base library: formatting, number and time texts, escapes, words,
// paths, wildcard masks, regular expressions and the internal error.

#include "core/text/Escapes.h"
#include "core/text/Format.h"
#include "core/text/GlobalFail.h"
#include "core/text/Masks.h"
#include "core/text/NumUtil.h"
#include "core/text/PathNmEx.h"
#include "core/text/PathUtil.h"
#include "core/text/Pcre.h"
#include "core/text/RegExp.h"
#include "core/text/RegExpCache.h"
#include "core/text/StrUtil.h"
#include "core/text/TimeText.h"
#include "core/text/TimeUtil.h"
#include "core/text/Words.h"
