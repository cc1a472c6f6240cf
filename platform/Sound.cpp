#include "platform/Sound.h"

#include <vector>

#include "platform/Spawn.h"

namespace plat {

bool PlaySoundFileAsync(const std::string& path) {
    // The sound server's player first, then the plain ALSA one.
    const std::vector<std::vector<std::string>> players{{"/usr/bin/paplay"}, {"/usr/bin/aplay", "-q"}};
    for (const std::vector<std::string>& player : players) {
        if (!IsExecutableFile(player[0])) continue;
        SpawnRequest request;
        request.Argv = player;
        request.Argv.push_back(path);
        request.Detached = true;
        Process process;
        // Closing it leaves the player running; it is reaped once it ends.
        return SpawnProcess(request, process);
    }
    return false;
}

} // namespace plat
