#pragma once
// What core asks of the user interface: help pages, list views, scroll bars and rectangles.

#include "core/ui/HelpFiles.h"
#include "core/ui/ListViewSync.h"
#include "core/ui/Rects.h"
#include "core/ui/ScrollBars.h"
#include "core/ui/qeHHInt.h"
