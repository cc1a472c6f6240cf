#include "tests/e2e/FaxPage.h"

#include <cstdint>

namespace {

// The codes of a white line 1728 pixels wide, as bit texts in the order they are sent.
constexpr const char* Eol = "000000000001";
constexpr const char* WhiteMakeUp1728 = "010011011";
constexpr const char* WhiteTerminating0 = "00110101";

class TBitWriter {
public:
    void Put(const char* bits) {
        for (const char* b = bits; *b; ++b) {
            if (*b == '1') byte_ |= static_cast<uint8_t>(1u << used_);
            if (++used_ == 8) Flush();
        }
    }
    std::string Take() {
        if (used_ > 0) Flush();
        return std::move(bytes_);
    }

private:
    void Flush() {
        bytes_ += static_cast<char>(byte_);
        byte_ = 0;
        used_ = 0;
    }
    std::string bytes_;
    uint8_t byte_ = 0;
    int used_ = 0;
};

} // namespace

std::string WhiteFaxPage(int lines) {
    TBitWriter writer;
    for (int i = 0; i < lines; ++i) {
        writer.Put(Eol);
        writer.Put(WhiteMakeUp1728);
        writer.Put(WhiteTerminating0);
    }
    // The end of the page: six EOLs (RTC).
    for (int i = 0; i < 6; ++i) writer.Put(Eol);
    return writer.Take();
}
