#pragma once
// The program's regular expressions: PCRE2, 8-bit, no UTF. Every scanner and mask goes through
// TPcre. Patterns may come from outside (a caller's file requests), so every match runs under
// match, depth and heap limits; a limit that is hit counts as no match.

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;
struct pcre2_real_match_context_8;

// Compile options (bits of TPcre::Options).
constexpr uint8_t PcreAnchored = 0x01;
constexpr uint8_t PcreCaseless = 0x02;
constexpr uint8_t PcreDollarEndOnly = 0x04;
constexpr uint8_t PcreDotAll = 0x08;
constexpr uint8_t PcreExtended = 0x10;
// Unknown escapes are errors; without it they stand for the character itself, as the user
// patterns of modem, watchdog and login settings expect.
constexpr uint8_t PcreExtra = 0x20;
constexpr uint8_t PcreMultiLine = 0x40;
constexpr uint8_t PcreUngreedy = 0x80;
// Execution options (bits of TPcre::ExecOptions).
constexpr uint8_t PcreNotBol = 0x01;
constexpr uint8_t PcreNotEol = 0x02;

// Raised by a match on a pattern that did not compile.
class ERegExpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TPcre {
public:
    // Held: options can be set before SetPattern compiles.
    TPcre();
    // Compiled at once.
    explicit TPcre(std::string_view pattern, uint8_t options = 0);
    ~TPcre();
    TPcre(const TPcre&) = delete;
    TPcre& operator=(const TPcre&) = delete;

    uint8_t Options = 0;
    uint8_t ExecOptions = 0;
    bool HoldCompile = true;

    void SetPattern(std::string_view pattern);
    void Compile();
    // Tighter match and depth limits for this expression alone, for patterns that a remote
    // caller wrote; the heap limit stays.
    void SetLimits(uint32_t matchLimit, uint32_t depthLimit);

    // PCRE's result: the number of pairs set (above 0 for a match); -1 for no match, another
    // negative code for a limit that was hit.
    int Exec(std::string_view s);
    // The last match gave up (a limit, or another error) rather than finding no match.
    bool GaveUp() const { return matchCount_ < -1; }
    // Matches from the 1-based position start; reported positions count in the whole s. s is
    // matched in place: only the part a match covers is kept for MatchStr.
    int ExecFrom(std::string_view s, int start);

    // Group n of the last match (0 the whole match): its text (empty when n is out of range or
    // the group did not take part), 1-based start (1 out of range), 1-based position just
    // behind it (0 out of range), length (0 out of range).
    std::string MatchStr(int n) const;
    int MatchStart(int n) const;
    int MatchEnd(int n) const;
    int MatchLen(int n) const;

    const std::string& Pattern() const { return pattern_; }
    bool Compiled() const { return code_ != nullptr; }
    const std::string& ErrorText() const { return errorText_; }
    int ErrorPos() const { return errorPos_; }
    int GroupCount() const { return groupCount_; }
    int MatchCount() const { return matchCount_; }
    int StartPos() const { return startPos_; }

    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }

private:
    bool InRange(int n) const;
    void FreeCode();

    std::recursive_mutex lock_;
    pcre2_real_code_8* code_ = nullptr;
    // Made with the code, reused by every match.
    pcre2_real_match_data_8* matchData_ = nullptr;
    // Set by SetLimits; else the shared context of the default limits is used.
    pcre2_real_match_context_8* limits_ = nullptr;
    std::string pattern_;
    // The text from the first to the last position the groups of the last match cover, and its
    // offset in the subject.
    std::string matched_;
    size_t matchedFrom_ = 0;
    std::string errorText_;
    int errorPos_ = 0;
    int groupCount_ = 0;
    int matchCount_ = 0;
    int startPos_ = 1;
    // Offsets of the last match in the subject, two per group, as PCRE2 reports them.
    std::basic_string<size_t> vector_;
};
