// A source of the engine that includes a header of widgets: it must not compile.
#include "widgets/grid/StringSparseList.h"
