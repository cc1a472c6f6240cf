#pragma once
// The compile command and the NODELIST.OK flag: one compilation at a time, shown in its modal
// progress window, then the node caches emptied.

// autoClose: the window closes itself as soon as the compilation ends.
void RunNodelistCompiler(bool autoClose);
