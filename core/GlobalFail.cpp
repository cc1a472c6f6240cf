/*
 * Turns an internal error's text into an exception; control does not return.
 */
#include "core/GlobalFail.h"

void GlobalFailText(const std::string& text) { throw EGlobalFailure(text); }
