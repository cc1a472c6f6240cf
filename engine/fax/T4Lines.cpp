#include "engine/fax/T4Lines.h"

#include <algorithm>
#include <vector>

#include "core/text/GlobalFail.h"
#include "engine/fax/T4Codes.h"

namespace {

// An EOL is at least this many zero bits followed by a one bit; no run of valid codes holds as
// many zeros in a row.
constexpr int EolZeros = 11;
// The EOL that ends the last line and four empty ones: the page's end (RTC sends six).
constexpr int PageEndEols = 5;
constexpr int32_t TerminatingLimit = 64;

// A binary tree per colour: a node's children by the next bit, a leaf holds its run.
class TT4Tree {
public:
    TT4Tree(std::span<const TT4Code> own, std::span<const TT4Code> shared) {
        nodes_.push_back({});
        for (const TT4Code& code : own) Add(code);
        for (const TT4Code& code : shared) Add(code);
    }

    struct TNode {
        int32_t Child[2] = {-1, -1};
        int32_t Run = -1;
    };
    const TNode& Node(int32_t index) const { return nodes_[static_cast<size_t>(index)]; }

private:
    void Add(const TT4Code& code) {
        int32_t at = 0;
        for (const char* bit = code.Bits; *bit; ++bit) {
            if (nodes_[static_cast<size_t>(at)].Run >= 0) GlobalFail("TT4Tree.Add prefix");
            int b = *bit == '1' ? 1 : 0;
            int32_t next = nodes_[static_cast<size_t>(at)].Child[b];
            if (next < 0) {
                next = static_cast<int32_t>(nodes_.size());
                nodes_[static_cast<size_t>(at)].Child[b] = next;
                nodes_.push_back({});
            }
            at = next;
        }
        TNode& leaf = nodes_[static_cast<size_t>(at)];
        if (leaf.Run >= 0 || leaf.Child[0] >= 0 || leaf.Child[1] >= 0) GlobalFail("TT4Tree.Add twice");
        leaf.Run = code.Run;
    }

    std::vector<TNode> nodes_;
};

const TT4Tree& Tree(int colour) {
    static const TT4Tree white(WhiteT4Codes(), SharedT4MakeUpCodes());
    static const TT4Tree black(BlackT4Codes(), SharedT4MakeUpCodes());
    return colour == 0 ? white : black;
}

class TLineCounter {
public:
    explicit TLineCounter(int32_t width) { scan_.Width = width; }

    TT4PageScan Run(std::span<const uint8_t> data) {
        for (size_t i = 0; i < data.size(); ++i) {
            for (int b = 0; b < 8; ++b) {
                if (Bit((data[i] >> b) & 1, i * 8 + static_cast<size_t>(b))) return Done();
            }
        }
        scan_.DataEnd = seeking_ ? 0 : data.size();
        return Done();
    }

private:
    enum class TMode { Code, ZeroRun, Skip };

    // True at the page's end.
    bool Bit(int bit, size_t at) {
        if (bit == 0) {
            ++zeros_;
        } else {
            bool eol = zeros_ >= EolZeros;
            zeros_ = 0;
            if (eol) return Eol(at);
        }
        if (seeking_) return false;
        switch (mode_) {
        case TMode::Skip:
            break;
        case TMode::ZeroRun:
            if (bit == 1) Bad();
            break;
        case TMode::Code:
            Code(bit);
            break;
        }
        return false;
    }

    void Code(int bit) {
        const TT4Tree& tree = Tree(colour_);
        int32_t next = tree.Node(node_).Child[bit];
        if (next < 0) {
            // Zeros that lead out of the tree may still become an EOL.
            if (bit == 0 && allZeros_)
                mode_ = TMode::ZeroRun;
            else
                Bad();
            return;
        }
        allZeros_ = allZeros_ && bit == 0;
        node_ = next;
        int32_t run = tree.Node(node_).Run;
        if (run < 0) return;
        hasCodes_ = true;
        sum_ += run;
        if (run < TerminatingLimit) colour_ ^= 1;
        node_ = 0;
        allZeros_ = true;
        if (scan_.Width >= 0 && sum_ > scan_.Width) Bad();
    }

    void Bad() {
        bad_ = true;
        mode_ = TMode::Skip;
    }

    bool Eol(size_t oneBit) {
        if (seeking_) {
            seeking_ = false;
            scan_.DataStart = (oneBit - EolZeros) / 8;
            eolRun_ = 1;
            StartLine();
            return false;
        }
        if (hasCodes_ || bad_) {
            ++lines_;
            if (bad_) {
                ++scan_.BadLines;
                ++badRun_;
                scan_.ConsecutiveBadLines = std::max(scan_.ConsecutiveBadLines, badRun_);
            } else {
                if (scan_.Width < 0 || sum_ == scan_.Width) badRun_ = 0;
                scan_.WidestLine = std::max(scan_.WidestLine, sum_);
            }
            eolRun_ = 1;
        } else {
            ++eolRun_;
        }
        StartLine();
        if (eolRun_ < PageEndEols) return false;
        scan_.PageEndSeen = true;
        scan_.DataEnd = oneBit / 8;
        return true;
    }

    void StartLine() {
        mode_ = TMode::Code;
        colour_ = 0;
        node_ = 0;
        allZeros_ = true;
        sum_ = 0;
        hasCodes_ = false;
        bad_ = false;
    }

    TT4PageScan Done() {
        scan_.Lines = lines_ > 0 ? lines_ : -1;
        return scan_;
    }

    TT4PageScan scan_;
    bool seeking_ = true;
    int zeros_ = 0;
    TMode mode_ = TMode::Code;
    int colour_ = 0;
    int32_t node_ = 0;
    bool allZeros_ = true;
    int32_t sum_ = 0;
    bool hasCodes_ = false;
    bool bad_ = false;
    int32_t lines_ = 0;
    int32_t badRun_ = 0;
    int eolRun_ = 0;
};

} // namespace

int32_t FaxPageWidth(int32_t wd) {
    static constexpr int32_t Widths[] = {1728, 2048, 2432, 1216, 864};
    return wd >= 0 && wd < 5 ? Widths[wd] : -1;
}

TT4PageScan ScanT4Page(std::span<const uint8_t> data, int32_t wd) {
    return TLineCounter(FaxPageWidth(wd)).Run(data);
}
