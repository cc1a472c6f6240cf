#pragma once
// The collections: owned items, sorted collections and string lists, and the registry of stream
// classes.

#include "core/coll/Collections.h"
#include "core/coll/SortedColl.h"
#include "core/coll/StreamRegistry.h"
#include "core/coll/StringColl.h"
