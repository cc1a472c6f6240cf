#include "engine/outbound/FlowLists.h"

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

bool ReadFlowList(const std::string& path, std::vector<std::string>& lines, bool& missing) {
    lines.clear();
    missing = false;
    std::string bytes;
    switch (plat::ReadWholeFile(path, bytes)) {
    case plat::WholeFileStatus::Read:
        break;
    case plat::WholeFileStatus::Missing:
        missing = true;
        SetSysErrorMsg(path);
        return false;
    case plat::WholeFileStatus::Failed:
        SetSysErrorMsg(path);
        return false;
    }
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = bytes.size();
        lines.push_back(bytes.substr(pos, end - pos));
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
            ++end;
        pos = end + 1;
    }
    return true;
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
