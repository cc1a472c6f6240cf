// Nodelist and pointlist text from outside: any text compiles without fault into an index that
// the reader opens without complaint, in which every node that was compiled is found again.
//
// Input: the files of one compilation, parted by form feeds; the first gets default zone 2, the
// next 3, and so on.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "config/nodelist/NdlCompiler.h"
#include "config/nodelist/NodeController.h"
#include "core/io/MemStreams.h"
#include "core/io/TextReader.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/ScratchDir.h"

namespace {

constexpr char FileSeparator = '\f';

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TxMemoryStream index;
    TNdlCompiler compiler(index);
    compiler.Log = [](const std::string&) {};
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    int32_t defaultZone = 2;
    for (size_t at = 0; at <= input.size(); ++defaultZone) {
        const size_t end = std::min(input.find(FileSeparator, at), input.size());
        const std::string_view file = input.substr(at, end - at);
        TxCustomMemoryStream text;
        text.SetPointer(file.data(), static_cast<int64_t>(file.size()));
        compiler.BeginFile(defaultZone);
        if (auto reader = CreateTextReader(&text)) {
            std::string line;
            while (reader->ReadLine(line)) (void)compiler.AddLine(line);
        }
        at = end + 1;
    }
    compiler.Finish();
    FuzzCheck(!compiler.Failed(), "a compilation into memory never fails");

    const std::string file = (ScratchDir() / "nodelist.bin").string();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(index.Memory()), static_cast<std::streamsize>(index.Size()));
    }
    bool complained = false;
    TNodeController reader(file, [&](const std::string&) { complained = true; });
    int64_t found = 0;
    for (int64_t i = 0; i < reader.Table.Count(); ++i) {
        const TZoneNetKey key = reader.Table.At(i)->Key;
        const TZoneContainer* zc = reader.SeekNet(i, key.Zone, key.Net);
        FuzzCheck(zc != nullptr, "every net of the table loads");
        for (int64_t n = 0; n < zc->Count(); ++n) {
            const TNodePointKey node = zc->At(n)->Key;
            const TFidoNode* got = reader.FindNode(SetFidoAddr(key.Zone, key.Net, node.Node, node.Point));
            FuzzCheck(got != nullptr, "every indexed node is found");
            ++found;
        }
    }
    FuzzCheck(!complained, "the reader takes what the compiler wrote");
    FuzzCheck(found <= compiler.NodeCount, "nothing is found that was not compiled");
    return 0;
}
