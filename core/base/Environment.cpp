/*
 * Answers queries about the environment and caches one table of file types, which serves both the
 * dialog filter and the extension test. The table is parsed on the first query and kept until
 * DropFileTypeFilter empties the cache, after which the next query reads the file again.
 */
#include "core/base/Environment.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "core/text/StrUtil.h"
#include "core/text/Words.h"
#include "platform/StoredFiles.h"
#include "platform/SystemInfo.h"

namespace {

const std::string MediaTypesFile = "/etc/mime.types";

std::mutex typesLock;
// Guarded by typesLock.
std::optional<TFileTypes> fileTypes;

std::map<std::string, std::string> ParseMediaTypes(std::string_view text) {
    std::map<std::string, std::string> byExtension;
    TCharSet blanks = StrToCharSet(" \t\r");
    while (!text.empty()) {
        size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // A last line without a newline is still handled; the empty rest then ends the loop.
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        if (line.empty() || line[0] == '#') continue;
        std::string type = ExtractWord(1, line, blanks);
        for (size_t n = 2, count = WordCount(line, blanks); n <= count; ++n) {
            std::string ext(1, '.');
            ext += ExtractWord(n, line, blanks);
            // These characters are part of the filter's own syntax, so such extensions are left
            // out. emplace keeps the first type when an extension occurs twice.
            if (ext.find_first_of("|()") == std::string::npos) byExtension.emplace(ext, type);
        }
    }
    return byExtension;
}

// The caller must hold typesLock for as long as it uses the reference.
TFileTypes& Types() {
    if (!fileTypes) {
        std::string text;
        (void)plat::ReadWholeFile(MediaTypesFile, text); // an unreadable table knows no types
        fileTypes = FileTypesFromMediaTable(text);
    }
    return *fileTypes;
}

} // namespace

std::string GetEnvVar(std::string_view name) {
    // A string_view need not end in a null character, which getenv requires, hence the copy.
    const char* value = std::getenv(std::string(name).c_str());
    return value ? value : "";
}

std::string GetComputerNameStr() {
    return plat::HostName().substr(0, 15);
}

std::string GetWindowsDir() {
    return plat::DataHomeDir();
}

TFileTypes FileTypesFromMediaTable(std::string_view table) {
    TFileTypes types;
    for (const auto& [ext, type] : ParseMediaTypes(table)) {
        if (!types.Filter.empty()) types.Filter += '|';
        // .txt of type text/plain gives text/plain (*.txt)|*.txt.
        types.Filter += type + " (*" + ext + ")|*" + ext;
        types.UpperExtensions.push_back(UpperCase(ext));
    }
    if (!types.Filter.empty()) types.Filter += '|';
    types.Filter += "All Files (*.*)|*.*";
    // The map was ordered before upper-casing, which can change the order and make .c and .C
    // equal. IsKnownFileExt needs a sorted list for its binary search.
    std::sort(types.UpperExtensions.begin(), types.UpperExtensions.end());
    auto dup = std::unique(types.UpperExtensions.begin(), types.UpperExtensions.end());
    types.UpperExtensions.erase(dup, types.UpperExtensions.end());
    return types;
}

std::string GetFileTypeFilter() {
    std::lock_guard lock(typesLock);
    // The copy for the caller is made before the lock is released.
    return Types().Filter;
}

bool IsKnownFileExt(std::string_view ext) {
    std::lock_guard lock(typesLock);
    const std::vector<std::string>& list = Types().UpperExtensions;
    return std::binary_search(list.begin(), list.end(), UpperCase(ext));
}

void DropFileTypeFilter() {
    std::lock_guard lock(typesLock);
    fileTypes.reset();
}
