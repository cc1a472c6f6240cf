// Command lines split into the argv of a child: any text splits, and the arguments join back to a
// command line that splits to the same arguments.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/CommandLine.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> args = plat::SplitCommandLine(text);
    const std::string joined = plat::JoinCommandLine(args);
    FuzzCheck(plat::SplitCommandLine(joined) == args, "joined arguments split to themselves");
    FuzzCheck(plat::JoinCommandLine(plat::SplitCommandLine(joined)) == joined, "a joined line is stable");
    return 0;
}
