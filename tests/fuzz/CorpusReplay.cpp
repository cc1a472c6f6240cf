// The main of a fuzz target in the sanitizer build, in place of libFuzzer's: runs the target once
// over the empty input and over every file of the directories and files named on the command
// line, so that the seed corpora are checked under AddressSanitizer and UndefinedBehaviorSanitizer
// without a second, clang, build of the libraries. Each input is a buffer of its own size, as
// libFuzzer gives it, so that a read past its end is caught. An input that takes longer than
// -timeout=<seconds> (default 10) counts as a hang. On a crash, a failed check or a hang the
// input's path is printed.

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Only the targets with global state to set up define it.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

// The path of the input being run, for the reports of the signal handlers and the sanitizers'
// death callback, which may only write raw bytes.
char current[4096] = "";
volatile sig_atomic_t reported = 0;

void SetCurrent(std::string_view text) {
    const size_t length = std::min(text.size(), sizeof current - 1);
    std::memcpy(current, text.data(), length);
    current[length] = '\0';
}

void ReportInput() {
    if (reported) return;
    reported = 1;
    constexpr std::string_view prefix = "fuzz replay: the input was ";
    (void)!write(STDERR_FILENO, prefix.data(), prefix.size());
    (void)!write(STDERR_FILENO, current, std::strlen(current));
    (void)!write(STDERR_FILENO, "\n", 1);
}

void OnSignal(int signal) {
    if (signal == SIGALRM) {
        constexpr std::string_view hang = "fuzz replay: an input took longer than its time-out\n";
        (void)!write(STDERR_FILENO, hang.data(), hang.size());
    }
    ReportInput();
    std::signal(signal, SIG_DFL);
    std::raise(signal == SIGALRM ? SIGABRT : signal);
}

bool ReadFile(const std::filesystem::path& path, std::vector<char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

void Run(const std::vector<char>& bytes, unsigned timeout) {
    // A copy of exactly its size: the sanitizers then see a read one past the end.
    const auto copy = std::make_unique<uint8_t[]>(bytes.size());
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    alarm(timeout);
    LLVMFuzzerTestOneInput(copy.get(), bytes.size());
    alarm(0);
}

// The files of a directory in the order of their names, so that every run goes the same way.
std::vector<std::filesystem::path> Inputs(const std::filesystem::path& path) {
    if (!std::filesystem::is_directory(path)) return {path};
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    unsigned timeout = 10;
    std::vector<std::filesystem::path> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("-timeout=")) {
            timeout = static_cast<unsigned>(std::strtoul(argv[i] + 9, nullptr, 10));
        } else if (arg.starts_with("-")) {
            std::fprintf(stderr, "fuzz replay: unknown option %s\n", argv[i]);
            return 2;
        } else {
            paths.emplace_back(arg);
        }
    }
    __sanitizer_set_death_callback(ReportInput);
    std::signal(SIGABRT, OnSignal);
    std::signal(SIGALRM, OnSignal);

    SetCurrent("the empty input");
    Run({}, timeout);
    size_t count = 1;
    for (const auto& path : paths) {
        std::error_code error;
        if (!std::filesystem::exists(path, error)) {
            std::fprintf(stderr, "fuzz replay: %s does not exist\n", path.c_str());
            return 2;
        }
        for (const auto& file : Inputs(path)) {
            std::vector<char> bytes;
            if (!ReadFile(file, bytes)) {
                std::fprintf(stderr, "fuzz replay: cannot read %s\n", file.c_str());
                return 2;
            }
            SetCurrent(file.string());
            Run(bytes, timeout);
            ++count;
        }
    }
    // A leak is found only at the exit, past every input.
    SetCurrent("none: at the exit, past the last input");
    std::printf("fuzz replay: %zu inputs\n", count);
    return 0;
}
