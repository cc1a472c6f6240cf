// Compiles nodelists into a nodelist.bin and looks nodes up in one, printing what the program's
// look-ups give: for scripts, tests and benchmarks.
//
//   kelvo-nodelist compile [-z ZONE] SOURCE... OUT
//       SOURCE is a directory (every file in it, in name order) or a nodelist entry as the
//       configuration holds it (a path whose name is a mask, "%" a digit; the newest match).
//   kelvo-nodelist find OUT ADDR...

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "config/nodelist/AdvNodeLookup.h"
#include "config/nodelist/NdlCompilation.h"
#include "config/nodelist/NodeLookup.h"
#include "core/io/Files.h"
#include "core/io/FindRec.h"
#include "core/text/Escapes.h"
#include "core/text/NumUtil.h"
#include "core/text/PathUtil.h"
#include "platform/FileOpen.h"

namespace {

int Usage() {
    std::cerr << "usage: kelvo-nodelist compile [-z ZONE] SOURCE... OUT\n"
                 "       kelvo-nodelist find OUT ADDR...\n";
    return 2;
}

std::vector<std::string> FilesOfDirectory(const std::string& dir) {
    std::vector<std::string> files;
    TFindRec rec;
    for (bool found = FindFirstRec(MakeFullPath(dir, "*"), FileAttrAnyFile, rec); found;
         found = FindNextRec(rec))
        if ((rec.Attr & FileAttrDirectory) == 0) files.push_back(MakeFullPath(dir, rec.Name));
    FindCloseRec(rec);
    std::sort(files.begin(), files.end());
    return files;
}

int Compile(const std::vector<std::string>& args) {
    TCompileJob job;
    job.DefaultZone = 2;
    std::vector<std::string> sources;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-z" && i + 1 < args.size()) {
            const uint32_t zone = DecToInt(args[++i]);
            if (zone == 0 || zone > 65535) return Usage();
            job.DefaultZone = static_cast<int32_t>(zone);
        } else {
            sources.push_back(args[i]);
        }
    }
    if (sources.size() < 2) return Usage();
    job.OutFile = sources.back();
    sources.pop_back();
    for (const std::string& source : sources) {
        plat::FileStatus status;
        if (plat::StatPath(source, status) && status.IsDirectory) {
            const std::vector<std::string> files = FilesOfDirectory(source);
            job.Files.insert(job.Files.end(), files.begin(), files.end());
        } else {
            job.Entries.push_back(source);
        }
    }
    TNdlCompilation compilation(std::move(job));
    const std::atomic<bool> stop{false};
    const bool ok = compilation.Run(stop);
    const TCompileProgress p = compilation.Progress();
    std::cout << "files " << p.FileCount << ", lines " << p.Lines << ", nodes " << p.Nodes << ", nets "
              << p.Nets << "\n";
    if (!ok) {
        std::cerr << "compilation failed: " << p.Error << "\n";
        return 1;
    }
    return 0;
}

std::string Quoted(const std::string& text) {
    return "\"" + EscapeHex(text, "\"", '\\') + "\"";
}

void PrintWays(const char* side, const TColl* ways) {
    for (int64_t i = 0; i < CollCount(ways); ++i) {
        const auto* way = ways->At<TAdvNodeData>(i);
        std::cout << "  " << side << " " << Quoted(way->Phone.empty() ? way->IpHost : way->Phone)
                  << " flags=" << Quoted(way->Flags) << "\n";
    }
}

int Find(const std::vector<std::string>& args) {
    if (args.size() < 2) return Usage();
    SetNodelistFile(args[0]);
    InitNdlUtil();
    int missing = 0;
    for (size_t i = 1; i < args.size(); ++i) {
        const auto addr = ParseFidoAddr(args[i]);
        if (!addr) {
            std::cout << args[i] << " is not an address\n";
            ++missing;
            continue;
        }
        const TFidoNode* node = FindNode(*addr);
        if (!node) {
            std::cout << FidoAddrStr(*addr) << " not found\n";
            ++missing;
            continue;
        }
        std::cout << FidoAddrStr(node->Addr) << " kind=" << NodeKindName(node->Kind) << " hub=" << node->Hub
                  << " points=" << (node->HasPoints ? 1 : 0) << " speed=" << node->Speed
                  << " name=" << Quoted(node->Name) << " location=" << Quoted(node->Location)
                  << " sysop=" << Quoted(node->Sysop) << " phone=" << Quoted(node->Phone)
                  << " flags=" << Quoted(node->Flags) << "\n";
        if (const auto adv = GetAdvNode(*addr)) {
            std::cout << "  engine kind=" << NodeKindName(adv->Kind) << "\n";
            PrintWays("dial-up", adv->DialupWays.get());
            PrintWays("ip", adv->IpWays.get());
        } else {
            std::cout << "  engine: no way to reach it\n";
        }
    }
    return missing == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // Only the C++ streams write here; tied to stdio, each piece of a line would be a call of its own.
    std::ios::sync_with_stdio(false);
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "compile") return Compile(args);
    if (command == "find") {
        // The process ends with the look-ups: freeing every node found and cached one by one
        // would cost a good part of what the look-ups did, for memory the system takes back whole.
        const int code = Find(args);
        std::cout.flush();
        std::_Exit(code);
    }
    return Usage();
}
