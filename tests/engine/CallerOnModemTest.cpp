// The calling side over the simulated modem: after the connect, the node's login script answers
// the remote's prompts, then the wake-up brings the answering mailer's EMSI request. The connect
// stage comes with modem control; here the test dials and hands the line over at the handshake.

#include <gtest/gtest.h>

#include <chrono>

#include "lines/SerialPort.h"
#include "tests/engine/HandshakeFixture.h"
#include "tests/support/WaitFor.h"
#include "tests/support/modem/ModemSim.h"
#include "tests/support/ports/PortReads.h"

using enum TMailerState;

TEST_F(HandshakeTest, LoginScriptAnswersTheRemotePromptsThenTheWakeUpGetsTheRequest) {
    std::string error;
    std::optional<TModemScenario> scenario = TModemScenario::Parse(R"(dial 1
  connect 33600/ARQ
  inject "\r\nlogin: "
  expect "user\r"
  inject "Password: "
  expect "user\rsecret\r"
  inject "\r\nWelcome\r\n"
  expect "user\rsecret\r\r"
  inject "**EMSI_REQA77E\r"
)",
                                                                   error);
    ASSERT_TRUE(scenario) << error;
    TModemSim sim(*scenario, dir_ / "modem.lines");
    auto port = OpenSerialPort(sim.SlavePath(), plat::SerialLineSettings{}, false, error,
                               dir_.Path().string(), sim.LinesPath());
    ASSERT_TRUE(port) << error;
    port->SetDTR(1);
    const std::string dial = "ATD1\r";
    port->Write(dial.data(), static_cast<int32_t>(dial.size()));
    ASSERT_EQ(TakeChars(*port, dial.size() + 21), dial + "\r\nCONNECT 33600/ARQ\r\n");

    atoms_.push_back(LoginScript(
        "2:5020/*",
        {{"", "login:", "10", ""}, {"user!", "Password:", "10", ""}, {"secret!", "Welcome", "10", ""}}));
    services_.PlayScanner = &modem_;
    TMailerThread* line = MakeMailerThread(std::move(port), AddLine("Modem", ""), nullptr);
    ServePoll(*line);
    line->Session().EmsiAllowed = true;
    line->Session().YooHooAllowed = true;
    line->Session().WatchInput = true;
    TLineStepper(*line).SetNextState(msHSh_s1);
    ASSERT_TRUE(WaitUntil(
        [&] {
            Step(*line);
            return line->NextState() == msEMSI_c1z;
        },
        std::chrono::seconds(20)))
        << MailerStateName(line->NextState()) << " " << sim.DataFromDte();
    EXPECT_EQ(sim.DataFromDte(), "user\rsecret\r\r");
    EXPECT_EQ(services_.Expects, (std::vector<std::string>{"login:", "Password:", "Welcome"}));
    EXPECT_EQ(services_.Drops, 3);

    // The line and its port go before the modem does.
    line->Session().Poll = nullptr;
    lines_.clear();
    (void)UnlistMailerThread(line)->WaitFor();
}
