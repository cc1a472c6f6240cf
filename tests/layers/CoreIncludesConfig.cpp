// A source of core that includes a header of config, the layer above it: it must not compile.
#include "config/records/Elements.h"
