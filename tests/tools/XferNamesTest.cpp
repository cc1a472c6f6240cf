// The names of received files, between two instances of ours over loopback TCP (ZedZap): a
// remote's name never meets one of our temporary files, never replaces a file, reaches the log
// escaped, and is judged by the one rule for received names.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& data) {
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

struct TPairExits {
    std::optional<int> Sender;
    std::optional<int> Receiver;
};

// Sends every file of dir/out to a receiver that listens and writes into dir/in.
TPairExits SendOut(const fs::path& dir) {
    const std::string address = "127.0.0.1:" + std::to_string(FreeTcpPort());
    ChildProcess receiver(
        {KELVO_XFER_PROGRAM, "zedzap", "--listen", address, "--recv", dir / "in", "--log", dir / "recv.log"});
    TPairExits exits;
    // The listener may not be up yet: a refused call ends the sender at once, so call again.
    for (int attempt = 0; attempt < 50 && exits.Sender != 0 && receiver.Running(); ++attempt) {
        ChildProcess sender({KELVO_XFER_PROGRAM, "zedzap", "--connect", address, "--send", dir / "out",
                             "--log", dir / "send.log"});
        exits.Sender = sender.WaitExit(std::chrono::seconds(60));
    }
    exits.Receiver = receiver.WaitExit(std::chrono::seconds(30));
    return exits;
}

std::map<std::string, std::string> Contents(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files[entry.path().filename().string()] = TestFileText(entry.path());
    return files;
}

class XferNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir_ / "out");
        fs::create_directory(dir_ / "in");
    }

    std::string Log() const { return TestFileText(dir_ / "recv.log"); }

    TempDir dir_;
};

TEST_F(XferNamesTest, ReceivedNamesNeverMeetOurTemporaryFilesNorReplaceOne) {
    // A name near the longest a file name may be: nothing of ours is added to it.
    const std::string longest(250, 'n');
    const std::map<std::string, std::string> sent = {
        {".kelvo-xfer-y.tmp", "named like a temporary file of ours"},
        {"y", "the file that temporary name would have been for"},
        {"z", "offered while a file of our temporary name for it is there"},
        {longest, "the longest name"},
    };
    for (const auto& [name, data] : sent) WriteFile(dir_.Path() / "out" / name, data);
    WriteFile(dir_ / "in/.kelvo-xfer-z.tmp", "precious");
    WriteFile(dir_ / "in/y", "already here");

    TPairExits exits = SendOut(dir_.Path());
    EXPECT_EQ(exits.Sender, 0) << TestFileText(dir_ / "send.log");
    EXPECT_EQ(exits.Receiver, 0) << Log();
    std::map<std::string, std::string> expected = sent;
    expected[".kelvo-xfer-z.tmp"] = "precious";
    expected["y"] = "already here";
    expected["y.1"] = sent.at("y");
    EXPECT_EQ(Contents(dir_ / "in"), expected) << Log();
}

TEST_F(XferNamesTest, AnUnusableNameIsRefusedAndReachesTheLogEscaped) {
    struct TCase {
        std::string Name;
        std::string Shown;
    };
    for (const TCase& c : {TCase{"a\r\nForged line", "a\\x0D\\x0AForged line"}, TCase{"q?x", "q?x"},
                           TCase{"del\x7F", "del\\x7F"}, TCase{"pipe|", "pipe|"}}) {
        SCOPED_TRACE(c.Shown);
        fs::remove_all(dir_ / "out");
        fs::remove_all(dir_ / "in");
        fs::create_directory(dir_ / "out");
        fs::create_directory(dir_ / "in");
        fs::remove(dir_ / "recv.log");
        WriteFile(dir_.Path() / "out" / c.Name, "refused");
        WriteFile(dir_ / "out/plain.txt", "taken");

        TPairExits exits = SendOut(dir_.Path());
        // A refused file is no successful session for the receiver.
        EXPECT_EQ(exits.Receiver, 1) << Log();
        EXPECT_EQ(Contents(dir_ / "in"), (std::map<std::string, std::string>{{"plain.txt", "taken"}}))
            << Log();
        const std::string log = Log();
        EXPECT_NE(log.find("Refused a file with the unusable name \"" + c.Shown + "\""), std::string::npos)
            << log;
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);) EXPECT_NE(line.rfind("Forged", 0), 0u) << log;
    }
}

} // namespace
