/*
 * Throws the text as EGlobalFailure, whose constructor prefixes "GF ".
 */
#include "core/text/GlobalFail.h"

void GlobalFailText(const std::string& text) {
    throw EGlobalFailure(text);
}
