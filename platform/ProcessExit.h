#pragma once
// Ending this process at once, from a state that cannot be trusted to shut down in order.

namespace plat {

// Runs no destructors and no exit handlers and flushes no buffers: after a fatal error none of
// the code that failed may run again.
[[noreturn]] void ExitProcessNow(int code);

} // namespace plat
