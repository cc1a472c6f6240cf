// A source of protocols that includes a header of engine, the layer above it: it must not compile.
#include "engine/outbound/FileBoxDirs.h"
