// A fuzz target with a fault for each input it knows, run by the corpus replayer's own tests: the
// fuzz corpora stage must fail on each kind of fault and name the input that made it.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input == "overread") {
        // One past the end: only a buffer of the input's own size makes this a fault.
        volatile uint8_t past = data[size];
        (void)past;
    } else if (input == "check") {
        std::abort();
    } else if (input == "hang") {
        sleep(30);
    } else if (input == "leak") {
        volatile auto* lost = new int[4];
        (void)lost;
    }
    return 0;
}
