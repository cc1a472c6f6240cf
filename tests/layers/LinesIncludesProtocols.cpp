// A source of lines that includes a header of protocols, the layer above it: it must not compile.
#include "protocols/Batch.h"
