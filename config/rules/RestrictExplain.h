#pragma once
// The explain text of a restriction: both lists in words, for the explain window of the
// restriction editors.

#include "config/records/DialupRecs.h"
#include "core/coll/xColl.h"

// Appends the lines to out: per list a header, an empty line, one line per restriction line
// ("or" after all but the last), then an empty line.
void ExplainRestriction(TStringColl& out, const TRestrictionData& data);
