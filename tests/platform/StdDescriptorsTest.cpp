/*
 * Forks a child that closes descriptors 0 and 2, and checks that
 * plat::OpenNullOnClosedStandardDescriptors puts /dev/null on them and leaves 1 open.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/StdDescriptors.h"

namespace {

bool IsDevNull(int fd) {
    struct stat st {
    }, null{};
    // A descriptor gives no path, so the device numbers are compared.
    return ::fstat(fd, &st) == 0 && ::stat("/dev/null", &null) == 0 && st.st_rdev == null.st_rdev &&
           S_ISCHR(st.st_mode);
}

} // namespace

TEST(StdDescriptors, ClosedOnesGetDevNullSoNoLaterOpenTakesThem) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(0);
        ::close(2);
        bool ok = plat::OpenNullOnClosedStandardDescriptors() && IsDevNull(0) && IsDevNull(2) &&
                  ::fcntl(1, F_GETFD) != -1;
        // open takes the lowest free number, so a result above 2 proves that 0 to 2 are taken.
        int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::_exit(ok && next > 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
