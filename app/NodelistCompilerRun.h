#pragma once
// The compile command and the NODELIST.OK flag: one compilation at a time, run to its end with
// the main thread's events flowing, then the node caches emptied.

void RunNodelistCompiler();
