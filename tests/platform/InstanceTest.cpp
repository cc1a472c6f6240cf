/*
 * Tests where plat keeps its run-time directory and how the instance lock in it behaves. The tests
 * steer the choice of directory through environment variables pointed at a temporary folder, so
 * the user's real one is not touched. RuntimeDir and AcquireInstanceLock explain a refusal in the
 * why string, and the tests check that text as well as the result. A lock lasts as long as the
 * object that holds it, and moving the object moves the lock.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/Instance.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

struct Refusal {
    const char* what;
    // Sets up the bad state at the path run, which does not exist yet. A plain function pointer is
    // enough, as the lambdas capture nothing.
    void (*prepare)(const std::string& run);
    // Only a part of the expected message, since the full text may also name the path.
    const char* reason;
};

} // namespace

TEST(Instance, UntrustedRunTimeDirectoryIsRefusedWithItsReason) {
    const Refusal cases[] = {
        {"open to others",
         [](const std::string& run) {
             ::mkdir(run.c_str(), 0700);
             ::chmod(run.c_str(), 0777);
         },
         "can be used by other users (mode 0777)"},
        {"a symbolic link", [](const std::string& run) { ::symlink("/tmp", run.c_str()); },
         "is not a directory"},
        {"a symlinked lock file",
         [](const std::string& run) {
             ::mkdir(run.c_str(), 0700);
             ::symlink("/dev/null", (run + "/KELVO_SEMAPHORE.lock").c_str());
         },
         "is a symbolic link"},
    };
    for (const Refusal& c : cases) {
        TempDir dir;
        std::string run = dir / "run";
        c.prepare(run);
        ScopedEnv env("KELVO_RUNTIME_DIR", run);
        plat::InstanceLock lock;
        std::string why;
        EXPECT_EQ(plat::AcquireInstanceLock("KELVO_SEMAPHORE", lock, why), plat::InstanceLockResult::Failed)
            << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        // A failed attempt must leave the lock object empty, so its destructor has nothing to
        // release.
        EXPECT_FALSE(lock.Held());
    }
}

TEST(Instance, DirectoryOfAnotherUserIsRefused) {
    // Only root may give a directory away with chown, so other users skip the test.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a directory to another user";
    TempDir dir;
    std::string run = dir / "run";
    ASSERT_EQ(::mkdir(run.c_str(), 0700), 0);
    ASSERT_EQ(::chown(run.c_str(), 65534, 65534), 0);
    ScopedEnv env("KELVO_RUNTIME_DIR", run);
    std::string why;
    // An empty path is the sign of refusal; the reason is in why.
    EXPECT_EQ(plat::RuntimeDir(why), "");
    EXPECT_NE(why.find("belongs to another user"), std::string::npos) << why;
}

TEST(Instance, WithoutRuntimeDirTheHomeIsUsedNeverTmp) {
    TempDir dir;
    // With neither run-time variable to go by, the directory must be made under HOME, including
    // the .cache level that the fresh folder lacks.
    ScopedEnv own("KELVO_RUNTIME_DIR", std::nullopt);
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnv home("HOME", dir.Path().string());
    std::string why;
    std::string run = plat::RuntimeDir(why);
    EXPECT_EQ(run, dir / ".cache/kelvo-run") << why;
    struct stat st {};
    // lstat does not follow links, so S_ISDIR holds only for a real directory.
    ASSERT_EQ(::lstat(run.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    plat::InstanceLock lock, second;
    ASSERT_EQ(plat::AcquireInstanceLock("KELVO_SEMAPHORE", lock, why), plat::InstanceLockResult::Acquired)
        << why;
    // The second attempt comes from the same process and is still refused, so the lock also keeps
    // two holders within one process apart.
    EXPECT_EQ(plat::AcquireInstanceLock("KELVO_SEMAPHORE", second, why),
              plat::InstanceLockResult::HeldElsewhere);
    plat::ReleaseInstanceLock(lock);
}

TEST(Instance, RuntimeDirUnderXdgRuntimeDirIsPrivate) {
    TempDir dir;
    ScopedEnv own("KELVO_RUNTIME_DIR", std::nullopt);
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path().string());
    std::string why;
    std::string run = plat::RuntimeDir(why);
    // The user id is part of the name: user 1000 gets kelvo-1000.
    EXPECT_EQ(run, dir / ("kelvo-" + std::to_string(::getuid()))) << why;
    struct stat st {};
    ASSERT_EQ(::lstat(run.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // No temporary directory of the creation is left behind.
    int entries = 0;
    // Counts what is in the parent folder; the single entry must be the directory itself.
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.Path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(Instance, TheLockGoesWithItsOwnerAndMovesWithIt) {
    TempDir dir;
    ScopedEnv env("KELVO_RUNTIME_DIR", dir / "run");
    std::string why;
    plat::InstanceLock other;
    {
        plat::InstanceLock first;
        ASSERT_EQ(plat::AcquireInstanceLock("KELVO_SEMAPHORE", first, why),
                  plat::InstanceLockResult::Acquired)
            << why;
        // Both objects live until the end of the block, but only moved holds the lock. The
        // destructor of first must not release it.
        plat::InstanceLock moved = std::move(first);
        EXPECT_FALSE(first.Held());
        EXPECT_TRUE(moved.Held());
        EXPECT_TRUE(plat::InstanceLockHeld());
        EXPECT_EQ(plat::AcquireInstanceLock("KELVO_SEMAPHORE", other, why),
                  plat::InstanceLockResult::HeldElsewhere);
    }
    // Leaving the block released the lock without a call to Release, so other can now take it.
    EXPECT_FALSE(plat::InstanceLockHeld());
    EXPECT_EQ(plat::AcquireInstanceLock("KELVO_SEMAPHORE", other, why), plat::InstanceLockResult::Acquired)
        << why;
    other.Release();
    EXPECT_FALSE(other.Held());
    EXPECT_FALSE(plat::InstanceLockHeld());
}
