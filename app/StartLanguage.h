#pragma once
// The interface language of a start.

#include <string_view>

// mailer.ini's language when it names one; otherwise the locale's, as the first-run wizard
// offers it, kept in the settings so that mailer.ini names it from then on.
void SetStartLanguage(std::string_view localeName);
