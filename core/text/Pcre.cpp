/*
 * Wraps one PCRE2 pattern together with the outcome of its last match. Compile turns the text and
 * Options into code or an error text; ExecFrom runs the code under limits and stores offsets and
 * the covered text, from which the Match methods answer. The next compile or match replaces these
 * results. None of these methods takes the lock, so threads sharing an object must hold it from
 * the match until the results are read.
 */
#include "core/text/Pcre.h"

// Must precede pcre2.h, which uses it to map generic names such as pcre2_match to the 8-bit
// functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>

namespace {

// Generous for the program's own patterns over a scan buffer of a few thousand characters, small
// enough that a hostile pattern gives up quickly.
constexpr uint32_t MatchLimit = 1000000;
constexpr uint32_t DepthLimit = 50000;
// PCRE2 counts this limit in kibibytes, so it is 32 MiB.
constexpr uint32_t HeapLimitKib = 32768;

struct CompileOption {
    uint8_t bit;
    uint32_t pcre;
};
// PcreExtra has no row because it acts through the compile context, not through an option bit;
// Compile handles it.
constexpr CompileOption compileOptions[] = {
    {PcreAnchored, PCRE2_ANCHORED}, {PcreCaseless, PCRE2_CASELESS}, {PcreDollarEndOnly, PCRE2_DOLLAR_ENDONLY},
    {PcreDotAll, PCRE2_DOTALL},     {PcreExtended, PCRE2_EXTENDED}, {PcreMultiLine, PCRE2_MULTILINE},
    {PcreUngreedy, PCRE2_UNGREEDY},
};

// Owns its context, so copying is barred: two owners would free it twice.
class MatchContext {
public:
    MatchContext() : ctx_(pcre2_match_context_create(nullptr)) {
        pcre2_set_match_limit(ctx_, MatchLimit);
        pcre2_set_depth_limit(ctx_, DepthLimit);
        pcre2_set_heap_limit(ctx_, HeapLimitKib);
    }
    ~MatchContext() { pcre2_match_context_free(ctx_); }
    MatchContext(const MatchContext&) = delete;
    MatchContext& operator=(const MatchContext&) = delete;
    pcre2_match_context* Get() const { return ctx_; }

private:
    pcre2_match_context* ctx_;
};

// A negative length means that PCRE2 has no text for the code or the buffer was too small; the
// number is shown instead.
std::string PcreMessage(int code) {
    PCRE2_UCHAR buf[256];
    int n = pcre2_get_error_message(code, buf, sizeof buf);
    return n < 0 ? "error " + std::to_string(code) : std::string(reinterpret_cast<char*>(buf), size_t(n));
}

} // namespace

TPcre::TPcre() = default;

// Both members are set before SetPattern runs, because Compile reads them.
TPcre::TPcre(std::string_view pattern, uint8_t options) : Options(options), HoldCompile(false) {
    SetPattern(pattern);
}

TPcre::~TPcre() {
    FreeCode();
    pcre2_match_context_free(limits_);
}

void TPcre::SetLimits(uint32_t matchLimit, uint32_t depthLimit) {
    // Made once; later calls only change its values. A new context has PCRE2's own defaults, so
    // the heap limit has to be set here as well.
    if (!limits_) limits_ = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(limits_, matchLimit);
    pcre2_set_depth_limit(limits_, depthLimit);
    pcre2_set_heap_limit(limits_, HeapLimitKib);
}

// The pointers are cleared so that a failed compile leaves Compiled false and the destructor frees
// nothing twice; the PCRE2 free functions accept null.
void TPcre::FreeCode() {
    pcre2_match_data_free(matchData_);
    matchData_ = nullptr;
    pcre2_code_free(code_);
    code_ = nullptr;
}

void TPcre::SetPattern(std::string_view pattern) {
    pattern_ = std::string(pattern);
    Compile();
}

void TPcre::Compile() {
    // While held, only the pattern text is stored, and any earlier code stays in use.
    if (HoldCompile) return;
    FreeCode();
    // The old offsets belong to the old code; with a count of 0, InRange refuses every group.
    vector_.clear();
    matchCount_ = 0;
    uint32_t options = 0;
    for (const CompileOption& o : compileOptions)
        if (Options & o.bit) options |= o.pcre;
    pcre2_compile_context* ctx = pcre2_compile_context_create(nullptr);
    if (!(Options & PcreExtra)) pcre2_set_compile_extra_options(ctx, PCRE2_EXTRA_BAD_ESCAPE_IS_LITERAL);
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(), options, &error,
                          &offset, ctx);
    pcre2_compile_context_free(ctx);
    if (!code_) {
        errorText_ = PcreMessage(error);
        errorPos_ = static_cast<int>(offset) + 1;
        groupCount_ = 0;
        return;
    }
    // Sized from the pattern's groups, so a match never runs out of pairs and its result is above
    // 0.
    matchData_ = pcre2_match_data_create_from_pattern(code_, nullptr);
    errorText_.clear();
    errorPos_ = 0;
    uint32_t captures = 0;
    pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &captures);
    // The whole match counts as group 0, so "(a)(b)" gives 3.
    groupCount_ = static_cast<int>(captures) + 1;
}

int TPcre::Exec(std::string_view s) {
    return ExecFrom(s, 1);
}

int TPcre::ExecFrom(std::string_view s, int start) {
    startPos_ = start < 1 ? 1 : start;
    if (!code_) throw ERegExpError("Regexp is wrong: " + errorText_);
    vector_.clear();
    matched_.clear();
    matchedFrom_ = 0;
    matchCount_ = PCRE2_ERROR_NOMATCH;
    // One position past the end is allowed and leaves an empty rest that "$" can match: for "abc",
    // 4 is tried and 5 is no match.
    if (size_t(startPos_) > s.size() + 1) return matchCount_;
    uint32_t options = 0;
    if (ExecOptions & PcreNotBol) options |= PCRE2_NOTBOL;
    if (ExecOptions & PcreNotEol) options |= PCRE2_NOTEOL;
    static const MatchContext context;
    // The text from start is matched on its own, so "^" still anchors at the start position.
    size_t base = size_t(startPos_) - 1;
    // The subject pointer itself is moved, so lookbehind sees nothing before the start, and the
    // offsets returned need base added.
    int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(s.data() + base), s.size() - base, 0, options,
                         matchData_, limits_ ? limits_ : context.Get());
    if (rc >= 0) {
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(matchData_);
        uint32_t pairs = pcre2_get_ovector_count(matchData_);
        vector_.resize(size_t(pairs) * 2);
        // Takes the span over all set groups, since a group inside a lookahead can lie outside the
        // whole match. For "v(a)" on "key=val" from position 5, the offsets become 4, 6, 5, 6;
        // "va" is kept with matchedFrom_ 4, and MatchStr(1) reads "a" at 5 - 4 = 1.
        size_t from = s.size(), to = 0;
        for (size_t i = 0; i < vector_.size(); ++i) {
            vector_[i] = ov[i] == PCRE2_UNSET ? PCRE2_UNSET : ov[i] + base;
            if (i / 2 >= size_t(rc) || ov[i] == PCRE2_UNSET) continue;
            from = std::min(from, vector_[i]);
            to = std::max(to, vector_[i]);
        }
        if (from <= to) {
            matched_.assign(s.substr(from, to - from));
            matchedFrom_ = from;
        }
    }
    // Negative codes are stored too: GaveUp tells them apart.
    matchCount_ = rc;
    return matchCount_;
}

bool TPcre::InRange(int n) const {
    // The count is tested before the index, as vector_ is empty after a failed match. A group can
    // be in range yet unset: "(a)?(b)" on "b" leaves group 1 so.
    return n >= 0 && n < matchCount_ && vector_[size_t(n) * 2] != PCRE2_UNSET;
}

std::string TPcre::MatchStr(int n) const {
    if (!InRange(n)) return {};
    size_t from = vector_[size_t(n) * 2], to = vector_[size_t(n) * 2 + 1];
    return matched_.substr(from - matchedFrom_, to - from);
}

int TPcre::MatchStart(int n) const {
    return InRange(n) ? static_cast<int>(vector_[size_t(n) * 2]) + 1 : 1;
}

// The result for group 0 can serve as the next start for ExecFrom, but after an empty match it
// equals the old position, so a loop must step on by itself.
int TPcre::MatchEnd(int n) const {
    return InRange(n) ? static_cast<int>(vector_[size_t(n) * 2 + 1]) + 1 : 0;
}

int TPcre::MatchLen(int n) const {
    return InRange(n) ? static_cast<int>(vector_[size_t(n) * 2 + 1] - vector_[size_t(n) * 2]) : 0;
}
