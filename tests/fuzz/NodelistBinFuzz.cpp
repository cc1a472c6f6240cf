// nodelist.bin from the disk, whatever it holds: the reader opens it, loads every net of its
// table and reads every node it indexes without reading past what it loaded, and a node it hands
// out carries the address it was asked for.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "config/nodelist/NodeController.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/ScratchDir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = (ScratchDir() / "nodelist.bin").string();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    TNodeController reader(file, [](const std::string&) {});
    for (int64_t i = 0; i < reader.Table.Count(); ++i) {
        const TZoneNetKey key = reader.Table.At(i)->Key;
        const TZoneContainer* zc = reader.SeekNet(i, key.Zone, key.Net);
        FuzzCheck(zc != nullptr, "every net of the table loads, if only as empty");
        for (int64_t n = 0; n < zc->Count(); ++n) {
            const TFidoAddress addr =
                SetFidoAddr(key.Zone, key.Net, zc->At(n)->Key.Node, zc->At(n)->Key.Point);
            if (const TFidoNode* node = reader.FindNode(addr)) {
                FuzzCheck(node->Addr == addr, "a node carries the address it was found by");
                FuzzCheck(reader.FindNode(addr) == node, "a found node is kept");
            }
        }
    }
    return 0;
}
