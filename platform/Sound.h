#pragma once
// Playing a sound file without waiting for it: the desktop's sound player runs it on its own.

#include <string>

namespace plat {

// False when no player is installed or it cannot be started.
bool PlaySoundFileAsync(const std::string& path);

} // namespace plat
