#pragma once
// A service manager or a restart may start us with 0, 1 or 2 closed. The next descriptor opened
// would then take that number, and descriptor 0 reads as "no handle" throughout the program.

namespace plat {

// Opens /dev/null on each of 0, 1 and 2 that is closed; true when all three are open afterwards.
bool OpenNullOnClosedStandardDescriptors();

} // namespace plat
