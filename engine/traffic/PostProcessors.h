#pragma once
// The programs the operator runs on received files: "#" rows at once for each file placed,
// the other rows once at session end for the files that came ("&" rows only route files).

#include <string>
#include <vector>

#include "core/ftn/FidoAddress.h"

class TAbstractLogger;

// Runs each distinct command of the "#" rows that the sender or the file's name matches; true
// when one ran.
bool RunImmediatePostProcessors(const std::string& fileName, const TFidoAddress& sender,
                                TAbstractLogger& logger);
// Runs each distinct command of the plain rows that the sender or one of the names matches.
void RunDeferredPostProcessors(const std::vector<std::string>& names, const TFidoAddress& sender,
                               TAbstractLogger& logger);
