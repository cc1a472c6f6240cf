/*
 * Gathers what an external application is told about the call and hands it over in two ways.
 * BuildExtAppVariables fills one table from the line, the node and the poll, any of which may be
 * null; ExtAppEnvironment turns it into environment entries, and ExtAppArguments puts it into a
 * command line through ExpandExtAppMacros. A value without a source stays empty. Text marked
 * Outside may be altered in arguments but goes into the environment as it is.
 */
#include <algorithm>

#include "core/ftn/AdvNode.h"
#include "core/ftn/FidoNode.h"
#include "core/text/Format.h"
#include "core/text/TimeUtil.h"
#include "engine/external/ExtApps.h"
#include "engine/line/MlrThr.h"
#include "platform/CommandLine.h"
#include "platform/Spawn.h"

namespace {

// These are indexes into the table in BuildExtAppVariables, so a new entry must go at the same
// place in both.
enum Var : size_t {
    VarDce,
    VarDte,
    VarConnect,
    VarTimeForEnd,
    VarControl,
    VarName,
    VarLine,
    VarHandle,
    VarNumber,
    VarIndex,
    VarNode,
    VarStation,
    VarLocation,
    VarStatus,
    VarSysop,
    VarPhone,
    VarFlags,
    VarSpeed,
};

constexpr uint32_t MinutesPerDay = 1440;

std::string Underscored(std::string_view text) {
    std::string s(text);
    std::replace(s.begin(), s.end(), ' ', '_');
    return s;
}

// From 1440 at 00:00 down to 1 at 23:59, never 0.
std::string MinutesToMidnight() {
    TSystemTime now = UnixToSysTime(UnixTimeLocal());
    return std::to_string(MinutesPerDay - now.Hour * 60u - now.Minute);
}

bool LooksCorrected(std::string_view connect) {
    for (std::string_view mark : {"MNP", "ARQ", "REL"})
        if (connect.find(mark) != std::string_view::npos) return true;
    return false;
}

void FillLineValues(TExtAppVariables& v, TMailerThread& line, bool handleOption) {
    const std::string& connect = line.DisplayString(TDisplayString::ConnectText);
    if (line.Session().ConnectSpeed) v[VarDce].Value = std::to_string(line.Session().ConnectSpeed);
    v[VarConnect].Value = Underscored(connect);
    // A dial-up call without one of the marks leaves CONTROL empty.
    if (!line.IsDialup())
        v[VarControl].Value = "TCP/IP";
    else if (LooksCorrected(connect))
        v[VarControl].Value = "MNP";
    v[VarLine].Value = std::to_string(line.LineNumber());
    if (TPort* port = line.Port()) {
        v[VarDte].Value = std::to_string(port->Speed());
        if (handleOption) v[VarHandle].Value = std::to_string(port->Handle());
        v[VarNumber].Value = std::to_string(port->PortNumber());
        v[VarIndex].Value = std::to_string(port->PortIndex());
    }
}

// The digits of a "$N" that starts before end: end moves past them; false without digits.
bool GroupNumberEnd(std::string_view text, size_t& end) {
    const size_t start = end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    return end > start;
}

// The digits are read whole, so with three groups "$12" is group 12 and gives an empty text, not
// group 1 and a "2".
std::string GroupText(const std::vector<std::string>& groups, std::string_view digits) {
    size_t n = 0;
    for (char c : digits) {
        n = n * 10 + static_cast<size_t>(c - '0');
        // Leaving at the first value past the end also keeps a long row of digits from overflowing
        // n.
        if (n >= groups.size()) return {};
    }
    return groups[n];
}

} // namespace

TExtAppVariables BuildExtAppVariables(TMailerThread* line, std::string_view name, bool handleOption,
                                      const TAdvNode* node, TFidoPoll* poll) {
    // Macro letters are case-sensitive: 'B' is DCE and 'b' is DTE. STATUS has 0 and so can be
    // reached only through the environment.
    TExtAppVariables v{{
        {"DCE", 'B', {}},
        {"DTE", 'b', {}},
        {"CONNECT", 'e', {}},
        {"TIMEFOREND", 'T', {}},
        {"CONTROL", 'E', {}},
        {"NAME", 'L', {}},
        {"LINE", 'n', {}},
        {"HANDLE", 'h', {}},
        {"NUMBER", 'C', {}},
        {"INDEX", 'p', {}},
        {"NODE", 'w', {}},
        {"STATION", 'x', {}, true},
        {"LOCATION", 'v', {}, true},
        {"STATUS", 0, {}, true},
        {"SYSOP", 'X', {}, true},
        {"PHONE", 'y', {}, true},
        {"FLAGS", 'Y', {}, true},
        {"SPEED", 'W', {}},
    }};
    v[VarTimeForEnd].Value = MinutesToMidnight();
    v[VarName].Value = Underscored(name);
    if (line) FillLineValues(v, *line, handleOption);
    if (node) {
        v[VarNode].Value = FidoAddrStr(node->Addr);
        v[VarStation].Value = node->Name;
        v[VarLocation].Value = node->Location;
        v[VarStatus].Value = std::string(NodeKindName(node->Kind));
        v[VarSysop].Value = node->Sysop;
        v[VarSpeed].Value = std::to_string(node->Speed);
    } else if (line) {
        // An answered call has no node: what the remote presented of itself stands for it.
        v[VarStation].Value = line->DisplayString(TDisplayString::RemoteStation);
        v[VarLocation].Value = line->DisplayString(TDisplayString::RemoteLocation);
        v[VarSysop].Value = line->DisplayString(TDisplayString::RemoteSysop);
    }
    if (poll) {
        if (const TAdvNodeData* way = LineServices().Polls->PollWay(*poll)) {
            v[VarPhone].Value = line ? way->Phone : way->IpHost;
            v[VarFlags].Value = way->Flags;
        }
    }
    return v;
}

std::vector<std::string> ExtAppEnvironment(const TExtAppVariables& vars) {
    std::vector<std::string> env = plat::OwnEnvironment();
    for (const TExtAppVariable& var : vars) env.push_back(Format("VORLIN_%s=%s", var.Name, var.Value));
    return env;
}

bool IsCommandSafeText(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        // char may be signed, so without the cast bytes from 0x80 up would be negative and fail
        // the test.
        const auto u = static_cast<unsigned char>(c);
        // Bytes of UTF-8 letters are word characters to every shell.
        return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("._,:@+=%-").find(c) != std::string_view::npos;
    });
}

std::string CommandSafeText(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    // Tested byte by byte, so "a b;c" becomes "a_b_c" and the length is kept.
    for (char c : value) out += IsCommandSafeText(std::string_view(&c, 1)) ? c : '_';
    return out;
}

// One pass from left to right: inserted values are not scanned again, so a "%" or "$1" inside a
// value stays as text. A "%" before an unknown letter is copied as it is, and without groups so is
// each "$".
std::string ExpandExtAppMacros(std::string_view text, const TExtAppVariables& vars,
                               const std::vector<std::string>* groups, std::vector<std::string>* changed) {
    auto put = [text, changed](std::string_view macro, std::string_view value, bool outside) {
        // A macro that makes up the whole text keeps its value unchanged. Elsewhere an Outside
        // value is reduced: for "My BBS", "%x" gives "My BBS" but "-s%x" gives "-sMy_BBS", and
        // "%x" is noted once in changed.
        if (!outside || macro.size() == text.size() || IsCommandSafeText(value)) return std::string(value);
        if (changed && std::find(changed->begin(), changed->end(), macro) == changed->end())
            changed->emplace_back(macro);
        return CommandSafeText(value);
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size()) {
            const char letter = text[i + 1];
            auto var = std::find_if(vars.begin(), vars.end(), [letter](const TExtAppVariable& v) {
                // The zero test keeps STATUS from matching a NUL character in the text.
                return v.Macro && v.Macro == letter;
            });
            if (var != vars.end()) {
                out += put(text.substr(i, 2), var->Value, var->Outside);
                ++i;
                continue;
            }
        }
        size_t end = i + 1;
        if (groups && text[i] == '$' && GroupNumberEnd(text, end)) {
            out += put(text.substr(i, end - i), GroupText(*groups, text.substr(i + 1, end - i - 1)), true);
            // The loop's own ++i then lands on the first character after the digits.
            i = end - 1;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string ExpandMatchGroups(std::string_view text, const std::vector<std::string>& groups,
                              const std::function<std::string(std::string_view)>& safe) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        size_t end = i + 1;
        if (text[i] == '$' && GroupNumberEnd(text, end)) {
            // Here the caller's function treats each group, an empty one too, and there is no
            // exception for a whole-text match.
            out += safe(GroupText(groups, text.substr(i + 1, end - i - 1)));
            i = end - 1;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::vector<std::string> ExtAppArguments(std::string_view cmdLine, const TExtAppVariables& vars,
                                         const std::vector<std::string>* groups,
                                         std::vector<std::string>* changed) {
    std::vector<std::string> args = plat::SplitCommandLine(cmdLine);
    // Split first, expanded after: blanks or quotes inside a value cannot make further arguments,
    // and an argument that is just one macro counts as whole text.
    for (std::string& arg : args) arg = ExpandExtAppMacros(arg, vars, groups, changed);
    return args;
}
