#pragma once
// The collections: owned items, sorted collections and string lists.

#include "core/coll/Collections.h"
#include "core/coll/SortedColl.h"
#include "core/coll/StringColl.h"
