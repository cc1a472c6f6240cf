#pragma once
// A configuration element list (events, stations, ...) shown by name in a list box.

#include <cstdint>

#include "config/records/Elements.h"

class QListWidget;

// The list box shows the elements' names with the row of selected current.
void FillElementList(QListWidget* list, const TElementColl& coll, int64_t selected);
