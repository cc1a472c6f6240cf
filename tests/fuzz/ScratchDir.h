#pragma once
// One directory for the files a fuzz target has to go through, made on first use under TMPDIR
// (else in memory when the machine has /dev/shm) and removed when the program exits normally. The
// processes of a campaign end without that, so scripts/fuzz gives each campaign a TMPDIR of its
// own and removes it afterwards.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

inline const std::filesystem::path& ScratchDir() {
    static const std::filesystem::path dir = [] {
        std::error_code ec;
        const char* tmp = std::getenv("TMPDIR");
        std::filesystem::path base = tmp && *tmp ? std::filesystem::path(tmp)
                                     : std::filesystem::is_directory("/dev/shm", ec)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        std::string pattern = (base / "kelvo-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchDir(), ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return dir;
}
