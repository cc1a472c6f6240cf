#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/DescriptorLimit.h"

// Started with a small soft limit, as a stock system starts a program with 1024, the program can
// still open the descriptors of many sessions at once once it has raised the limit.
TEST(DescriptorLimit, ASmallSoftLimitIsRaisedToTheHardOneSoManyDescriptorsOpen) {
    constexpr rlim_t StartLimit = 64;
    constexpr int Wanted = 256;
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max < static_cast<rlim_t>(Wanted) + 16)
        GTEST_SKIP() << "the hard limit is below " << Wanted;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit small = limit;
        small.rlim_cur = StartLimit;
        if (::setrlimit(RLIMIT_NOFILE, &small) != 0) ::_exit(2);
        if (!plat::RaiseDescriptorLimit()) ::_exit(3);
        rlimit now{};
        if (::getrlimit(RLIMIT_NOFILE, &now) != 0 || now.rlim_cur != limit.rlim_max) ::_exit(4);
        for (int i = 0; i < Wanted; ++i)
            if (::eventfd(0, EFD_CLOEXEC) < 0) ::_exit(5);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2 limit not set, 3 not raised, 4 not the hard one, 5 open failed";
}
