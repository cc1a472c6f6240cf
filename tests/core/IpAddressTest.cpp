/*
 * Checks the parsing of numeric addresses and of quoted host names, each with an optional port.
 * The two tables separate the forms: a host name needs its quotes, and an address must not have
 * them. Each row also checks that the yes/no test agrees with the parser, and that a refused text
 * leaves the port as it was.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/ftn/IpAddress.h"

TEST(IpAddress, ParseIpPortTable) {
    struct Case {
        const char* text;
        std::optional<uint32_t> address;
        int32_t port; // -1: left as it was
    };
    const Case cases[] = {
        {"192.168.1.2", 0x0201A8C0, -1},
        {"192*168*1*2", 0x0201A8C0, -1},
        {"192.168.1.2:24554", 0x0201A8C0, 24554},
        {"192*168*1*2_60179", 0x0201A8C0, 60179},
        {"1234567", 0x87D61200, -1},
        {"10.1", 0x0100000A, -1},
        {"0x7f.1", 0x0100007F, -1},
        {"010.0.0.1", 0x01000008, -1},
        {"192.168.1.2:65536", std::nullopt, -1},
        {"192.168.1.2:port", std::nullopt, -1},
        {"192.168.1.2:", std::nullopt, -1},
        {"256.1.1.1", std::nullopt, -1},
        {"1.2.3.4.5", std::nullopt, -1},
        {"1..2", std::nullopt, -1},
        {"08.1.1.1", std::nullopt, -1},
        {"7-095-123-4567", std::nullopt, -1},
        {"2:5020/1", std::nullopt, -1},
        {"\"bbs.example.org\"", std::nullopt, -1},
        {"", std::nullopt, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t port = -1;
        EXPECT_EQ(ParseIpPort(c.text, &port), c.address);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(IsIpAddress(c.text), c.address.has_value());
    }
    EXPECT_EQ(IpToStr(0x0201A8C0), "192.168.1.2");
}

TEST(IpAddress, ParseHostPortTable) {
    struct Case {
        const char* text;
        // An empty host marks a refused text, including an empty pair of quotes.
        const char* host;
        int32_t port;
    };
    const Case cases[] = {
        {"\"bbs.example.org\"", "bbs.example.org", -1},
        {"\"bbs.example.org\":24555", "bbs.example.org", 24555},
        {"\"bbs.example.org\"_24555", "bbs.example.org", 24555},
        {"\"bbs.example.org\":x", "", -1},
        {"bbs.example.org", "", -1},
        {"\"\"", "", -1},
        {"\"", "", -1},
        {"192.168.1.2", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t port = -1;
        EXPECT_EQ(ParseHostPort(c.text, &port), c.host);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(IsHostName(c.text), *c.host != 0);
    }
}
