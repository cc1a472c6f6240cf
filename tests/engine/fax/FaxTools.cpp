/*
 * Runs external tools through /bin/sh and passes data to them and back in files, starting from
 * bitmaps made in memory.
 */
#include "tests/engine/fax/FaxTools.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/ChildProcess.h"

bool HaveTool(const std::string& name) {
    return RunShell("command -v " + name + " >/dev/null 2>&1") == 0;
}

int RunShell(const std::string& command) {
    ChildProcess child({"/bin/sh", "-c", command});
    // No exit code after 60 seconds becomes -1, so callers that compare with 0 treat a hung tool
    // as a failed one.
    std::optional<int> code = child.WaitExit(std::chrono::seconds(60));
    return code ? *code : -1;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string MakePbm(int width, int height) {
    std::string out = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    const int rowBytes = (width + 7) / 8;
    for (int y = 0; y < height; ++y) {
        std::string row(static_cast<size_t>(rowBytes), '\0');
        // Stripes are 3 + y % 29 pixels wide and every third one is black, starting with the
        // first. Row 0 has black pixels 0 to 2 and 9 to 11, so its first two bytes are 0xE0 and
        // 0x70; the pattern comes back after 29 rows.
        for (int x = 0; x < width; ++x)
            if ((x / (3 + y % 29)) % 3 == 0)
                row[static_cast<size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
        out += row;
    }
    return out;
}

std::string PbmToG3(const std::string& dir, const std::string& pbm, bool reversed, bool nofixedwidth) {
    const std::string in = dir + "/page.pbm";
    const std::string out = dir + "/page.g3";
    WriteWholeFile(in, pbm);
    std::string command = "pbmtog3";
    if (reversed) command += " -reversebits";
    if (nofixedwidth) command += " -nofixedwidth";
    if (RunShell(command + " '" + in + "' > '" + out + "' 2>/dev/null") != 0) return {};
    return ReadWholeFile(out);
}
