/*
 * Checks that rewriting a flow list is all or nothing. A child process rewrites the list and is
 * killed at a random moment, then the parent reads the file and expects one of two complete texts.
 * The list found becomes the starting point of the next round.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/outbound/FlowLists.h"
#include "tests/engine/OutboundFixture.h"

namespace {

class FlowListKill : public OutboundTest {};

std::vector<std::string> ListOf(char mark, int lines) {
    std::vector<std::string> list;
    for (int i = 0; i < lines; ++i)
        list.push_back(std::string(1, mark) + "/fido/files/file" + std::to_string(i) + ".zip");
    return list;
}

std::string TextOf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

TEST_F(FlowListKill, ARewriteKilledAnywhereLeavesTheOldListOrTheNew) {
    const std::string path = Path("outb/139c0001.flo");
    // The two lists differ in the first character of every line and have equal length, so a cut or
    // mixed file equals neither text.
    const std::vector<std::string> lists[2] = {ListOf('^', 10000), ListOf('#', 10000)};
    const std::string texts[2] = {TextOf(lists[0]), TextOf(lists[1])};
    ASSERT_TRUE(WriteFlowList(path, lists[0]));

    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(WriteFlowList(path, lists[1]));
    ASSERT_TRUE(WriteFlowList(path, lists[0]));
    auto span =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start) / 2;

    std::mt19937 random(12345);
    int current = 0;
    int sawNew = 0;
    for (int round = 0; round < 30; ++round) {
        int next = 1 - current;
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            bool ok = WriteFlowList(path, lists[next]);
            // _exit keeps the child from running the exit handlers and flushing the buffers it
            // inherited from the test process.
            _exit(ok ? 0 : 1);
        }
        // Delays reach one and a half times the mean rewrite, so kills can fall before, during or
        // after the child's work.
        std::uniform_int_distribution<long> delay(0, span.count() * 3 / 2);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        std::string text = Read("outb/139c0001.flo");
        // Comparing inside ASSERT_TRUE keeps a failure from printing thousands of lines.
        ASSERT_TRUE(text == texts[0] || text == texts[1])
            << "round " << round << ": " << text.size() << " bytes";
        int now = text == texts[next] ? next : current;
        if (now == next) ++sawNew;
        current = now;
    }
    // The temporary files of killed rewrites are cleared by the next one.
    ASSERT_TRUE(WriteFlowList(path, lists[0]));
    for (const auto& e : std::filesystem::directory_iterator(Path("outb")))
        EXPECT_EQ(e.path().filename(), "139c0001.flo");
    // Only recorded, since the number depends on timing.
    RecordProperty("rewrites_completed", sawNew);
}

} // namespace
