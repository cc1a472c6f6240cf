#pragma once
// A notice that must also reach standard error: where the notice service already writes its
// notices there (nobody is there to see a window), the text is written once, not twice.

#include <string_view>

// Set by the notice service when its notices go to stderr.
void SetNoticesOnStderr(bool value);
// The text on stderr and as a timed notice, each once.
void ShowNoticeAndStderr(std::string_view text);
