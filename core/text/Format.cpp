/*
 * Expands a format string by its own parser. FormatArgs reads each directive into a Spec, Render
 * turns the next argument into text and Pad brings that to the width. The argument's kind counts
 * as well as the letter, so a mismatch, such as text under %d, still prints the argument's own
 * value.
 */
#include "core/text/Format.h"

#include <cstdio>

namespace {

// A width or precision of -1 means that none was given; a precision of 0 is a real value and cuts
// text under %s to nothing.
struct Spec {
    bool left = false;
    int width = -1;
    int precision = -1;
    char type = 0;
};

// Fills with blanks but never cuts: a text longer than the width stays whole.
std::string Pad(std::string text, const Spec& spec) {
    if (spec.width > 0 && static_cast<int>(text.size()) < spec.width) {
        std::string fill(static_cast<size_t>(spec.width) - text.size(), ' ');
        text = spec.left ? text + fill : fill + text;
    }
    return text;
}

std::string Digits(const TFormatArg& a, const Spec& spec) {
    std::string text;
    bool negative = false;
    uint64_t magnitude = 0;
    if (a.kind == TFormatArg::Kind::Signed) {
        negative = a.i < 0;
        // Subtracting as unsigned also gives the right magnitude for the lowest int64_t, whose
        // negation would overflow.
        magnitude = negative ? uint64_t(0) - uint64_t(a.i) : uint64_t(a.i);
    } else if (a.kind == TFormatArg::Kind::Float) {
        negative = a.f < 0;
        magnitude = uint64_t(negative ? -a.f : a.f);
    } else {
        magnitude = a.u;
    }
    if (spec.type == 'x' || spec.type == 'X') {
        // A negative number prints as its 32-bit (or 64-bit) two's complement, as the program expects.
        uint64_t bits = a.kind == TFormatArg::Kind::Signed ? uint64_t(a.i) : magnitude;
        // An int of -1 prints as FFFFFFFF, not as sixteen F digits. The value alone decides, so an
        // int64_t of -1 prints the same.
        if (a.kind == TFormatArg::Kind::Signed && a.i >= INT32_MIN && a.i <= INT32_MAX) bits &= 0xFFFFFFFFu;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(bits));
        text = buf;
        negative = false;
    } else {
        // A negative number under %u shows its low 32 bits: -1 becomes 4294967295.
        if (spec.type == 'u' && a.kind == TFormatArg::Kind::Signed && negative) {
            magnitude = uint64_t(a.i) & 0xFFFFFFFFu;
            negative = false;
        }
        text = std::to_string(magnitude);
    }
    if (spec.precision > 0 && static_cast<int>(text.size()) < spec.precision)
        text.insert(0, static_cast<size_t>(spec.precision) - text.size(), '0');
    // The sign is added after the zeros, so -5 under %.3d gives -005.
    if (negative) text.insert(0, 1, '-');
    return text;
}

std::string Render(const TFormatArg& a, const Spec& spec) {
    switch (spec.type) {
    case 'd':
    case 'u':
    case 'x':
    case 'X':
        if (a.kind == TFormatArg::Kind::Text) return std::string(a.s);
        return Digits(a, spec);
    case 'f':
    case 'n':
    case 'e':
    case 'g': {
        double v = a.kind == TFormatArg::Kind::Float    ? a.f
                   : a.kind == TFormatArg::Kind::Signed ? double(a.i)
                                                        : double(a.u);
        if (a.kind == TFormatArg::Kind::Text) return std::string(a.s);
        char buf[64];
        char conv = spec.type == 'n' ? 'f' : spec.type;
        // Without a precision two decimals are printed, where printf would print six: 1.5 under %f
        // gives 1.50.
        int prec = spec.precision < 0 ? 2 : spec.precision;
        char pattern[8] = {'%', '.', '*', conv, 0};
        std::snprintf(buf, sizeof buf, pattern, prec, v);
        return buf;
    }
    case 'p': {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%08llX", static_cast<unsigned long long>(a.u));
        return buf;
    }
    // Letters not handled above print like %s: numbers in decimal, floats with two decimals.
    case 's':
    default: {
        std::string text;
        if (a.kind == TFormatArg::Kind::Text)
            text = std::string(a.s);
        else if (a.kind == TFormatArg::Kind::Float)
            text = Render(a, Spec{false, -1, -1, 'f'});
        else
            text = Digits(a, Spec{false, -1, -1, 'd'});
        // The limit holds for numbers too: 1234 under %.2s prints 12.
        if (spec.precision >= 0 && static_cast<int>(text.size()) > spec.precision)
            text.resize(static_cast<size_t>(spec.precision));
        return text;
    }
    }
}

} // namespace

std::string FormatArgs(std::string_view fmt, const std::vector<TFormatArg>& args) {
    std::string out;
    out.reserve(fmt.size() + 16 * args.size());
    size_t next = 0;
    for (size_t pos = 0; pos < fmt.size(); ++pos) {
        char c = fmt[pos];
        if (c != '%') {
            out += c;
            continue;
        }
        // Keeps the place of the percent sign, so that an unfinished or unmatched directive can be
        // copied out as written.
        size_t start = pos++;
        if (pos < fmt.size() && fmt[pos] == '%') {
            out += '%';
            continue;
        }
        Spec spec;
        if (pos < fmt.size() && fmt[pos] == '-') {
            spec.left = true;
            ++pos;
        }
        while (pos < fmt.size() && fmt[pos] >= '0' && fmt[pos] <= '9')
            spec.width = (spec.width < 0 ? 0 : spec.width * 10) + (fmt[pos++] - '0');
        if (pos < fmt.size() && fmt[pos] == '.') {
            spec.precision = 0;
            ++pos;
            while (pos < fmt.size() && fmt[pos] >= '0' && fmt[pos] <= '9')
                spec.precision = spec.precision * 10 + (fmt[pos++] - '0');
        }
        // The format ended inside a directive: "100%" prints its percent sign as it stands.
        if (pos >= fmt.size()) {
            out.append(fmt.substr(start));
            break;
        }
        // Setting this bit makes a letter lower case, so %D works like %d.
        spec.type = static_cast<char>(fmt[pos] | 0x20);
        if (fmt[pos] == 'X') spec.type = 'X';
        if (next >= args.size()) {
            // A missing argument leaves the directive visible instead of reading garbage.
            out.append(fmt.substr(start, pos - start + 1));
            continue;
        }
        // Arguments are used strictly in order, one for each directive; surplus ones are ignored.
        out += Pad(Render(args[next++], spec), spec);
    }
    return out;
}
