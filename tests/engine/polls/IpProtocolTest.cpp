/*
 * Runs SelectIpProtocol over a table of host and flag texts and checks whether it accepts each
 * pair and, where it does, which port and core it picks.
 */
#include <gtest/gtest.h>

#include "engine/polls/IpProtocol.h"

namespace {

TEST(IpProtocolTest, FlagsChooseProtocolAndPortAndAHostPortReplacesTheDefault) {
    struct Case {
        const char* host;
        const char* flags;
        bool ok;
        int32_t port;
        uint8_t core;
    };
    // A port after the host beats the flag's default: "ibn" alone would give 24554, with ":24555"
    // it gives 24555.
    const Case cases[] = {
        {"127.0.0.1", "CM,IBN", true, 24554, 4},
        {"127.0.0.1:24555", "ibn", true, 24555, 4},
        {"\"bbs.example.org\"", "CM,BINKP", true, 24554, 4},
        {"\"bbs.example.org\":2000", "IFC", true, 2000, 2},
        {"127.0.0.1", "ITN,IFC,IBN", true, 24554, 4},
        {"127.0.0.1", "CM,IFC", true, 60179, 2},
        {"127.0.0.1", "TEL", true, 23, 3},
        {"127.0.0.1", "ITN", false, 0, 0},
        {"127.0.0.1", "TELNET,CM", false, 0, 0},
        {"127.0.0.1", "", false, 0, 0},
        {"bbs.example.org", "IBN", false, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t port = 0;
        uint8_t core = 0;
        EXPECT_EQ(SelectIpProtocol(c.host, c.flags, port, core), c.ok) << c.host << " " << c.flags;
        // A refused row has no port or core worth comparing.
        if (!c.ok) continue;
        EXPECT_EQ(port, c.port) << c.host << " " << c.flags;
        EXPECT_EQ(core, c.core) << c.host << " " << c.flags;
    }
}

} // namespace
