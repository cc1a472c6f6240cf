/*
 * Writes test files of a chosen age below the temporary directory, reads them back whole and
 * builds addresses.
 */
#include "tests/engine/OutboundFixture.h"

#include <fstream>
#include <sstream>

#include <utime.h>

void OutboundTest::Write(const std::string& rel, const std::string& text, uint32_t age) const {
    std::filesystem::path path = Path(rel);
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement; a flush after utime would replace
    // the age just set.
    std::ofstream(path, std::ios::binary) << text;
    utimbuf times{static_cast<time_t>(Now - age), static_cast<time_t>(Now - age)};
    ASSERT_EQ(utime(path.c_str(), &times), 0) << rel;
}

std::string OutboundTest::Read(const std::string& rel) const {
    std::ifstream in(Path(rel), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TFidoAddress Addr(int32_t zone, int32_t net, int32_t node, int32_t point) {
    return TFidoAddress{zone, net, node, point};
}
