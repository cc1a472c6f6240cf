#include "engine/outbound/FlowLists.h"

#include <algorithm>

#include "core/io/Dirs.h"
#include "core/text/PathUtil.h"
#include "core/text/StrUtil.h"
#include "core/threads/Thread.h"
#include "platform/Errors.h"
#include "platform/StoredFiles.h"

uint8_t ParseFlowLine(std::string& line) {
    line = TrimBlanks(line);
    if (line.size() <= 1) {
        line.clear();
        return 0;
    }
    uint8_t action = 0;
    if (line[0] == '^') action = 1;
    if (line[0] == '#') action = 2;
    if (action != 0) line.erase(0, 1);
    if (!line.empty() && (line[0] == ';' || line[0] == '~')) line.clear();
    return action;
}

std::string_view FlowLinePrefix(uint8_t action) {
    if (action == 1) return "^";
    if (action == 2) return "#";
    return {};
}

std::string ResolveFlowName(std::string_view root, std::string_view name) {
    return ResolvePath(root, ForwardSlashes(name));
}

namespace {

// Calls each with every line of the bytes and its offset, the line's end (CR LF, LF, CR) removed.
template <class Each> void ForEachLine(std::string_view bytes, Each each) {
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = bytes.size();
        each(bytes.substr(pos, end - pos), pos);
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
            ++end;
        pos = end + 1;
    }
}

bool ReadOutcome(plat::WholeFileStatus status, const std::string& path, bool& missing) {
    missing = status == plat::WholeFileStatus::Missing;
    if (status == plat::WholeFileStatus::Read) return true;
    SetSysErrorMsg(path);
    return false;
}

} // namespace

bool ReadFlowList(const std::string& path, std::vector<std::string>& lines, bool& missing) {
    lines.clear();
    std::string bytes;
    if (!ReadOutcome(plat::ReadWholeFile(path, bytes), path, missing)) return false;
    ForEachLine(bytes, [&](std::string_view line, size_t) { lines.emplace_back(line); });
    return true;
}

bool MarkFlowLinesSent(const std::string& path, std::string_view upperName,
                       const std::function<bool(const std::string&)>& sent, bool& marked, bool& missing) {
    marked = false;
    auto find = [&](std::string_view bytes) {
        std::vector<int64_t> offsets;
        if (upperName.empty()) return offsets;
        // The name is looked for in the whole list at once and only the lines it is found in are
        // parsed: a session marks lines for every file it sends, and a case-blind search line by
        // line was most of what sending many small files cost.
        const std::string upper = UpperCase(bytes);
        size_t looked = 0;
        for (size_t hit = upper.find(upperName); hit != std::string::npos;
             hit = upper.find(upperName, hit + 1)) {
            if (hit < looked) continue;
            const size_t before = upper.find_last_of("\r\n", hit);
            const size_t start = before == std::string::npos ? 0 : before + 1;
            looked = std::min(upper.find_first_of("\r\n", hit), upper.size());
            const std::string_view raw = bytes.substr(start, looked - start);
            std::string line(raw);
            ParseFlowLine(line);
            if (line.empty() || !sent(line)) continue;
            const size_t blanks = raw.size() - TrimLeadingBlanks(raw).size();
            offsets.push_back(static_cast<int64_t>(start + blanks));
        }
        marked = !offsets.empty();
        return offsets;
    };
    return ReadOutcome(plat::MarkBytesInPlace(path, find, '~'), path, missing);
}

bool WriteFlowList(const std::string& path, const std::vector<std::string>& lines) {
    std::string dir, name, ext;
    SplitPath(path, dir, name, ext);
    if (!dir.empty() && !CreateDirPath(dir)) return false;
    // A rewrite that was killed leaves its temporary file; it is a copy of nothing we need.
    plat::RemoveStaleTempFiles(path);
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    std::string error;
    if (plat::ReplaceFileAtomically(path, bytes, plat::ReplaceMode::KeepMode, error)) return true;
    SetErrorMsg(path + ": " + error);
    return false;
}

bool FlowListIsEmpty(const std::string& path) {
    std::vector<std::string> lines;
    bool missing = false;
    if (!ReadFlowList(path, lines, missing)) return false;
    for (std::string& line : lines) {
        ParseFlowLine(line);
        if (!line.empty()) return false;
    }
    return true;
}
