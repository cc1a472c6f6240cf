/*
 * Checks how GetInboundDir turns a sender's address, a file name and the session's security into a
 * directory and a collision mode. The fixture saves the shared settings, sets both default
 * inbounds and puts the settings back at the end. Each test installs its masks and commands
 * through Rules before it asks for a directory, and a file without a usable rule lands in a
 * default inbound.
 */
#include "config/inbound/InboundDir.h"
#include "config/ini/MemVorIni.h"
#include "tests/config/CfgTestEnv.h"

namespace {

class InboundDirTest : public CfgTest {
protected:
    InboundDirTest() : saved_(*MemVorIni()) {
        Init();
        UpdateMemVorIni([](TMemVorIni& ini) {
            ini.Inbound = "IN";
            ini.SecureInbound = "/srv/insec";
        });
    }
    ~InboundDirTest() override {
        UpdateMemVorIni([this](TMemVorIni& ini) { ini = saved_; });
    }

    // Masks and commands pair up by position, so both lists need the same length and order.
    void Rules(std::initializer_list<std::string_view> masks,
               std::initializer_list<std::string_view> commands) {
        auto a = std::make_unique<TExtCollA>();
        a->SetFromArray(masks);
        auto b = std::make_unique<TExtCollB>();
        b->SetFromArray(commands);
        Cfg().ExtA = std::move(a);
        Cfg().ExtB = std::move(b);
    }

    std::string Home(const std::string& rel) const { return Dirs.Home + "/" + rel; }

private:
    TMemVorIni saved_;
};

TEST_F(InboundDirTest, TheFirstMatchingRuleRoutesTheFile) {
    // The ^ limits a rule to secure sessions and lets it replace files: 2:5020/1 gets /srv/in/5020
    // when secure, but IN with existing files kept when not. A command without & names no
    // directory, so 0001.pkt stays in the default. %NET and %NODE come from the sender, so 1:2/3
    // gives tics/2 and rx/3.
    Rules({"*.pkt", "2:5020/*", "2:463/1", "%FRIPMAIL% *.TIC", "*passwd", "2:5040/*"},
          {"toss.sh", " &^/srv/in/%NET ", "&plain/%NODE", "&tics/%NET", "&rx/%NODE", "&ext/%monthn"});
    struct Case {
        const char* what;
        TFidoAddress addr;
        const char* file;
        bool secure;
        std::string dir;
        int32_t mode;
    };
    const Case cases[] = {
        {"no rule, insecure", {2, 5050, 1, 0}, "a.zip", false, Home("IN"), InboundKeepExisting},
        {"no rule, secure", {2, 5050, 1, 0}, "a.zip", true, "/srv/insec", InboundKeepExisting},
        {"command without &", {2, 5050, 1, 0}, "0001.pkt", true, "/srv/insec", InboundKeepExisting},
        {"mask, secure", {2, 5020, 1, 0}, "a.zip", true, "/srv/in/5020", InboundReplaceExisting},
        {"mask, insecure", {2, 5020, 1, 0}, "a.zip", false, Home("IN"), InboundKeepExisting},
        {"plain address, insecure", {2, 463, 1, 0}, "a.zip", false, Home("plain/1"), InboundKeepExisting},
        {"file shorthand", {1, 2, 3, 0}, "NODES.RIZ", false, Home("tics/2"), InboundKeepExisting},
        {"file mask any case", {1, 2, 3, 0}, "file.tic", true, Home("tics/2"), InboundKeepExisting},
        {"hostile file name", {1, 2, 3, 0}, "../../etc/passwd", false, Home("rx/3"), InboundKeepExisting},
    };
    for (const Case& c : cases) {
        TInboundTarget target = GetInboundDir(c.addr, c.file, c.secure);
        EXPECT_EQ(target.Dir, c.dir) << c.what;
        EXPECT_EQ(target.Mode, c.mode) << c.what;
    }
    // The month number changes with the calendar, so only the length is compared, with 01 standing
    // for two digits.
    TInboundTarget dated = GetInboundDir({2, 5040, 1, 0}, "a.zip", true);
    EXPECT_EQ(dated.Dir.size(), Home("ext/01").size()) << dated.Dir;
}

TEST_F(InboundDirTest, UnusableDirectoriesFallBackToTheDefaultInbound) {
    const char* commands[] = {"&", "&^", "&..", "& . ", "&in\x02x"};
    for (const char* command : commands) {
        Rules({"2:5020/*"}, {command});
        std::vector<std::string> notes;
        TInboundTarget target = GetInboundDir({2, 5020, 1, 0}, "a.zip", true,
                                              [&](std::string_view text) { notes.emplace_back(text); });
        EXPECT_EQ(target.Dir, "/srv/insec") << command;
        // Even the ^ in &^ must not leave replace mode on once its directory is rejected.
        EXPECT_EQ(target.Mode, InboundKeepExisting) << command;
        ASSERT_EQ(notes.size(), 1u) << command;
        EXPECT_EQ(notes[0].find('\x02'), std::string::npos) << "control characters are escaped";
    }
}

} // namespace
