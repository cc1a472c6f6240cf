/*
 * Names a thread through plat::NameThisThread and checks the name that pthread_getname_np then
 * gives back.
 */
#include "platform/ThreadName.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <thread>

namespace {

// What the system shows for a thread named so.
std::string ShownName(const std::string& name) {
    std::string shown;
    // A thread of its own keeps the test runner's name unchanged, and join ends it before shown is
    // read.
    std::thread([&] {
        plat::NameThisThread(name);
        char buffer[64] = {};
        if (::pthread_getname_np(::pthread_self(), buffer, sizeof buffer) == 0) shown = buffer;
    }).join();
    return shown;
}

} // namespace

TEST(ThreadName, TheSystemShowsTheNameCutToItsFifteenBytes) {
    struct Case {
        const char* Name;
        const char* Shown;
    };
    // "Serial Port Status" has 18 characters and loses its last three.
    const Case cases[] = {{"Main Timer", "Main Timer"}, {"Serial Port Status", "Serial Port Sta"}, {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(ShownName(c.Name), c.Shown) << c.Name;
}
