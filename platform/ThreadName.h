#pragma once
// The calling thread's name as the system shows it (top -H, ps -L, /proc/PID/task/TID/comm, perf):
// what wakes or spins in a running program can then be told by name.

#include <string_view>

namespace plat {

// The system keeps at most 15 bytes of it; a longer name is cut there.
void NameThisThread(std::string_view name);

} // namespace plat
