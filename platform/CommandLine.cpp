/*
 * Splits a command line into arguments by the Windows quoting rules and builds such a line from
 * arguments. SplitCommandLine moves one index through the text: ReadProgramName takes the first
 * word, ReadArgument each later one, and both return where they stopped. JoinCommandLine works the
 * other way and also treats the name apart, because the name is read without backslash rules.
 */
#include "platform/CommandLine.h"

namespace plat {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

size_t SkipBlanks(std::string_view s, size_t i) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    return i;
}

// The program name: no backslash rules, a leading quote runs to the next quote.
size_t ReadProgramName(std::string_view s, size_t i, std::string& arg) {
    if (s[i] == '"') {
        size_t close = s.find('"', i + 1);
        // Without a closing quote the name takes the rest of the text.
        if (close == std::string_view::npos) close = s.size();
        arg.assign(s.substr(i + 1, close - i - 1));
        return close < s.size() ? close + 1 : close;
    }
    size_t end = i;
    while (end < s.size() && !IsBlank(s[end])) ++end;
    arg.assign(s.substr(i, end - i));
    return end;
}

// Stops at the first blank outside quotes. Quotes switch the state and are dropped, so a"b c"d
// gives the single argument ab cd.
size_t ReadArgument(std::string_view s, size_t i, std::string& arg) {
    bool quoted = false;
    while (i < s.size() && (quoted || !IsBlank(s[i]))) {
        char c = s[i];
        if (c == '\\') {
            // The whole run is counted first, since its meaning depends on what follows. Three
            // backslashes before a quote give one backslash and a literal quote; four give two and
            // leave the quote to the next round.
            size_t run = 0;
            while (i < s.size() && s[i] == '\\') ++run, ++i;
            if (i < s.size() && s[i] == '"') {
                arg.append(run / 2, '\\');
                if (run % 2 == 1) {
                    arg += '"';
                    ++i;
                }
            } else {
                arg.append(run, '\\');
            }
            continue;
        }
        if (c == '"') {
            if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
                arg += '"';
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        arg += c;
        ++i;
    }
    return i;
}

} // namespace

std::vector<std::string> SplitCommandLine(std::string_view cmdLine) {
    std::vector<std::string> args;
    size_t i = SkipBlanks(cmdLine, 0);
    if (i >= cmdLine.size()) return args;
    args.emplace_back();
    i = ReadProgramName(cmdLine, i, args.back());
    for (i = SkipBlanks(cmdLine, i); i < cmdLine.size(); i = SkipBlanks(cmdLine, i)) {
        // Added before reading, so that "" still yields an empty argument.
        args.emplace_back();
        i = ReadArgument(cmdLine, i, args.back());
    }
    return args;
}

std::string JoinCommandLine(const std::vector<std::string>& args) {
    std::string line;
    for (size_t n = 0; n < args.size(); ++n) {
        const std::string& a = args[n];
        if (n > 0) line += ' ';
        if (n == 0) {
            // The name is read to the next blank and keeps its quotes, or, quoted, to the
            // closing quote: only a name with a blank (or none at all) needs quotes.
            bool quoted = a.empty() || a.find_first_of(" \t") != std::string::npos;
            line += quoted ? '"' + a + '"' : a;
            continue;
        }
        bool needsQuotes = a.empty() || a.find_first_of(" \t\"") != std::string::npos;
        if (!needsQuotes) {
            line += a;
            continue;
        }
        line += '"';
        size_t run = 0;
        for (char c : a) {
            if (c == '\\') {
                ++run;
                continue;
            }
            // Backslashes are held back until the next character is known. Before a quote, one
            // becomes three: two stand for itself and the third escapes the quote. Before other
            // characters the run goes out unchanged.
            line.append(c == '"' ? run * 2 + 1 : run, '\\');
            run = 0;
            line += c;
        }
        // A run at the end is doubled, or its last backslash would escape the closing quote.
        line.append(run * 2, '\\');
        line += '"';
    }
    return line;
}

} // namespace plat
