// A TCP/IP caller on the raw EMSI or telnet port that never names a handshake is let go after
// the banner's repeats, on virtual time; one that names it in time is not.

#include <gtest/gtest.h>

#include "engine/handshake/SilentCaller.h"
#include "tests/engine/HandshakeFixture.h"
#include "tests/support/Holds.h"

using enum TMailerState;

namespace {

const std::string Request = "**EMSI_REQA77E\r";
const std::string Inquiry = "**EMSI_INQC816\r";

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class SilentCallerTest : public HandshakeTest {
protected:
    // A raw EMSI line of the daemon once its banner went out.
    TMailerThread* IpAnswerer() {
        auto port = std::make_unique<TMemoryPort>();
        port_ = port.get();
        TMailerThread* line = MakeIpOn(std::move(port), 2);
        TMailerThreadInitData& s = line->Session();
        s.EmsiAllowed = s.YooHooAllowed = s.Fts1Allowed = true;
        s.WatchInput = true;
        TLineStepper(*line).SetNextState(msHSh_r1);
        lines_.push_back(line);
        Step(*line);
        return line;
    }
};

struct TCallerCase {
    const char* Name;
    // Sent every EverySecs seconds of virtual time (0: once, at AtSecs).
    std::string Sent;
    uint32_t AtSecs;
    uint32_t EverySecs;
    TMailerState End;
    uint32_t EndSecs;
};

} // namespace

TEST_F(SilentCallerTest, ACallerThatNamesNoHandshakeIsLetGoAfterTheBannerRepeats) {
    const TCallerCase cases[] = {
        {"silent", "", 0, 0, msSE_SessionAborted, 50},
        {"noise", "+++ATH\x07", 1, 3, msSE_SessionAborted, 50},
        {"inquiry before the last repeat", Inquiry, 45, 0, msEMSI_h2, 45},
    };
    for (const TCallerCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMailerThread* line = IpAnswerer();
        (void)port_->TakeOutput();
        const uint32_t start = VirtualMs();
        uint32_t nextSend = c.Sent.empty() ? UINT32_MAX : c.AtSecs;
        for (int i = 0; i < 400 && line->NextState() != c.End && line->NextState() != msSE_SessionAborted;
             ++i) {
            if ((VirtualMs() - start) / 1000 >= nextSend) {
                port_->Feed(c.Sent);
                nextSend = c.EverySecs ? nextSend + c.EverySecs : UINT32_MAX;
            }
            Step(*line);
        }
        EXPECT_EQ(line->NextState(), c.End) << LogOf(*line);
        // The line's waits run up to an eighth over their timers.
        const double secs = (VirtualMs() - start) / 1000.0;
        EXPECT_GE(secs, c.EndSecs) << LogOf(*line);
        EXPECT_LE(secs, c.EndSecs * 1.15) << LogOf(*line);
        if (c.End == msSE_SessionAborted) {
            EXPECT_EQ(Occurrences(port_->TakeOutput(), Request), 2 * SilentCallerRepeats);
            EXPECT_TRUE(Holds(LogOf(*line), "sent no handshake in 50 seconds - disconnecting"))
                << LogOf(*line);
        }
    }
}
