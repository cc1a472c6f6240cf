/*
 * Turns the argument list into a TXferOptions in one pass from left to right, then checks how the
 * options fit together. The protocol name must come first. A repeated option overwrites the
 * earlier value, except --send, which adds a path, and the transports, of which one may be given.
 * Rules that need the whole list are tested after the loop, and the first error found ends the
 * parse.
 */
#include "tools/xfer/XferOptions.h"

#include <set>

namespace {

const std::set<std::string> Protocols = {"binkp", "zedzip", "zedzap", "dirzap", "hydra", "fts1"};

// Takes one to nine decimal digits and nothing else, so a sign or a space fails. Nine digits give
// at most 999999999, which fits uint32_t, so the sum cannot wrap. value is written only on
// success.
bool ParseCount(const std::string& text, uint32_t& value) {
    if (text.empty() || text.size() > 9) return false;
    uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    value = v;
    return true;
}

} // namespace

std::optional<TXferOptions> ParseXferOptions(const std::vector<std::string>& args, std::string& error) {
    TXferOptions o;
    if (args.empty() || !Protocols.count(args[0])) {
        error = "the first argument names the protocol: binkp, zedzip, zedzap, dirzap, hydra or fts1";
        return std::nullopt;
    }
    o.Protocol = args[0];
    // Counts each transport option, so that a second one, even the same again, is refused after
    // the loop.
    int transports = 0;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i on to the option's value, so the loop does not read it as an option. The next
        // argument is taken whatever it looks like: in "--send --recv" the path is "--recv".
        auto value = [&](std::string& target) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            target = args[++i];
            return true;
        };
        std::string number;
        if (a == "--stdio") {
            o.Transport = TXferTransport::Stdio;
            ++transports;
        } else if (a == "--tty") {
            o.Transport = TXferTransport::Tty;
            ++transports;
            if (!value(o.TtyPath)) return std::nullopt;
        } else if (a == "--connect") {
            o.Transport = TXferTransport::Connect;
            ++transports;
            if (!value(o.HostPort)) return std::nullopt;
        } else if (a == "--listen") {
            o.Transport = TXferTransport::Listen;
            ++transports;
            if (!value(o.HostPort)) return std::nullopt;
        } else if (a == "--speed") {
            if (!value(number)) return std::nullopt;
            if (!ParseCount(number, o.Speed)) {
                error = "--speed needs a number";
                return std::nullopt;
            }
        } else if (a == "--timeout") {
            if (!value(number)) return std::nullopt;
            if (!ParseCount(number, o.TimeoutSecs)) {
                error = "--timeout needs a number of seconds";
                return std::nullopt;
            }
        } else if (a == "--ignore-carrier") {
            o.IgnoreCarrier = true;
        } else if (a == "--niagara") {
            o.Niagara = true;
        } else if (a == "--send") {
            std::string path;
            if (!value(path)) return std::nullopt;
            o.Send.push_back(path);
        } else if (a == "--recv") {
            if (!value(o.RecvDir)) return std::nullopt;
        } else if (a == "--partial") {
            if (!value(o.PartialDir)) return std::nullopt;
        } else if (a == "--addr") {
            if (!value(o.Addresses)) return std::nullopt;
        } else if (a == "--remote") {
            if (!value(o.Remote)) return std::nullopt;
        } else if (a == "--password") {
            if (!value(o.Password)) return std::nullopt;
            // A lone dash stands for an empty password.
            if (o.Password == "-") o.Password.clear();
        } else if (a == "--cram-required") {
            o.CramRequired = true;
        } else if (a == "--link-key") {
            if (!value(o.LinkKey)) return std::nullopt;
        } else if (a == "--caller") {
            o.Caller = true;
        } else if (a == "--answerer") {
            o.Caller = false;
        } else if (a == "--log") {
            if (!value(o.LogFile)) return std::nullopt;
        } else {
            error = "unknown option " + a;
            return std::nullopt;
        }
    }
    if (transports != 1) {
        error = "give exactly one transport: --stdio, --tty, --connect or --listen";
        return std::nullopt;
    }
    // OpenXferPort puts the link layer on these two transports only.
    if (o.Niagara && o.Transport != TXferTransport::Stdio && o.Transport != TXferTransport::Tty) {
        error = "--niagara goes with --stdio or --tty";
        return std::nullopt;
    }
    // The two directions of the link layer differ by role.
    if (o.Niagara && !o.Caller) {
        error = "--niagara needs --caller or --answerer";
        return std::nullopt;
    }
    // Tests whether a role was given, not which: after --answerer Caller holds false and counts as
    // given. Without one, --listen answers and --connect calls, while --stdio and --tty leave it
    // unset.
    if (!o.Caller) {
        if (o.Transport == TXferTransport::Listen) o.Caller = false;
        if (o.Transport == TXferTransport::Connect) o.Caller = true;
    }
    return o;
}
