#pragma once
// Type-safe formatting with the program's format strings ("%d", "%.5d", "%s", "%x", "%8.2f", "%%",
// "%-10s", "%*d" is not used). Outside text only ever travels in the arguments: the format is
// always a literal of ours, so a "%" inside an argument is printed as it stands.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct TFormatArg {
    enum class Kind { Signed, Unsigned, Float, Text, Pointer };
    Kind kind;
    int64_t i = 0;
    uint64_t u = 0;
    double f = 0;
    std::string_view s;

    template <typename T>
    requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)&&(!std::is_same_v<T, char>)TFormatArg(T v) {
        if constexpr (std::is_signed_v<T>) {
            kind = Kind::Signed;
            i = v;
        } else {
            kind = Kind::Unsigned;
            u = v;
        }
    }
    template <typename T>
    requires std::is_enum_v<T> TFormatArg(T v) : TFormatArg(static_cast<std::underlying_type_t<T>>(v)) {}
    TFormatArg(bool v) : kind(Kind::Signed), i(v ? 1 : 0) {}
    TFormatArg(char c) : kind(Kind::Text), s(&storage_, 1), storage_(c) {}
    TFormatArg(double v) : kind(Kind::Float), f(v) {}
    TFormatArg(std::string_view v) : kind(Kind::Text), s(v) {}
    TFormatArg(const std::string& v) : kind(Kind::Text), s(v) {}
    TFormatArg(const char* v) : kind(Kind::Text), s(v ? v : "") {}
    TFormatArg(const void* p) : kind(Kind::Pointer), u(reinterpret_cast<uintptr_t>(p)) {}

    TFormatArg(const TFormatArg& o) : kind(o.kind), i(o.i), u(o.u), f(o.f), s(o.s), storage_(o.storage_) {
        if (kind == Kind::Text && o.s.data() == &o.storage_) s = std::string_view(&storage_, 1);
    }
    TFormatArg& operator=(const TFormatArg&) = delete;

private:
    char storage_ = 0;
};

// Formats with the arguments given as a list; the variadic Format below is the usual entry.
std::string FormatArgs(std::string_view fmt, const std::vector<TFormatArg>& args);

template <typename... Args> std::string Format(std::string_view fmt, const Args&... args) {
    return FormatArgs(fmt, std::vector<TFormatArg>{TFormatArg(args)...});
}
