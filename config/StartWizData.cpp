/*
 * Defines the shared start wizard answers, empty until something assigns them.
 */
#include "config/StartWizData.h"

std::optional<TStartWizAnswers> StartWizAnswers;
