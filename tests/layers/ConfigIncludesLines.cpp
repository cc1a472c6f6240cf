// A source of config that includes a header of lines, the layer above it: it must not compile.
#include "lines/CommThread.h"
