#pragma once

// Asks the main window to close, so that the shutdown order runs, and marks the exit as requested.
void RequestExit();
