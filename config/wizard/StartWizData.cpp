/*
 * Holds the one program-wide copy of the first-run wizard's answers.
 */
#include "config/wizard/StartWizData.h"

std::optional<TStartWizAnswers> StartWizAnswers;
