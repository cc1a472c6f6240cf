#pragma once
// The program's title, the tray hint and the balloon that the lines post (WM_PROGRAM_TITLE).
// The lines never set them themselves; the main thread applies them here, and only to a window
// and a tray that exist: during shutdown the window goes before the lines stop.

#include <functional>
#include <string>

class TProgramTitle;

// Shows a hint and, when not empty, a balloon in the tray. Set by the main window once its tray
// exists; cleared (nullptr) before the tray goes.
using TTrayTextSink = std::function<void(const std::string& hint, const std::string& balloon)>;
void SetTrayTextSink(TTrayTextSink sink);
// Main thread only.
void ShowProgramTitle(const TProgramTitle& title);
