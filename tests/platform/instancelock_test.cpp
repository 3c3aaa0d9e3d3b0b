/*
 * Checks that a named lock in a folder has one holder at a time, both between two objects in one
 * process and between a process and its forked child. Releasing lets the next one in, and a lock
 * file that cannot be made gives Unavailable, a result distinct from HeldElsewhere. The last test
 * changes XDG_RUNTIME_DIR to see which folder is chosen, then puts it back.
 */
#include "platform/os/instancelock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/tempdir.h"

namespace {

using platform::InstanceLock;
using platform::InstanceLockResult;

// A folder of its own per test, so that parallel test processes never share a lock file.
class LockFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder = dir.Path();
        ASSERT_FALSE(folder.empty());
    }
    testsupport::TempDir dir;
    std::string folder;
};

TEST_F(LockFolder, ASecondHolderIsRefusedUntilTheFirstReleases) {
    InstanceLock first;
    ASSERT_EQ(first.Acquire("VARNOPC", folder), InstanceLockResult::Acquired);
    EXPECT_TRUE(first.Held());

    InstanceLock second;
    EXPECT_EQ(second.Acquire("VARNOPC", folder), InstanceLockResult::HeldElsewhere);
    EXPECT_FALSE(second.Held());

    first.Release();
    EXPECT_EQ(second.Acquire("VARNOPC", folder), InstanceLockResult::Acquired);
}

TEST_F(LockFolder, AnotherProcessIsRefusedWhileThisOneHoldsTheLock) {
    InstanceLock held;
    ASSERT_EQ(held.Acquire("VARNOPC", folder), InstanceLockResult::Acquired);
    auto childResult = [&] {
        pid_t child = ::fork();
        // The child reports its result as its exit status. _exit skips destructors, so the child's
        // copy of the held lock is not destroyed on the way out.
        if (child == 0) {
            InstanceLock lock;
            ::_exit(static_cast<int>(lock.Acquire("VARNOPC", folder)));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // No exit status is negative, so -1 marks a child that did not exit normally.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(childResult(), static_cast<int>(InstanceLockResult::HeldElsewhere));
    held.Release();
    EXPECT_EQ(childResult(), static_cast<int>(InstanceLockResult::Acquired));
}

TEST_F(LockFolder, ALockFileThatCannotBeMadeDoesNotRefuseTheStart) {
    InstanceLock lock;
    EXPECT_EQ(lock.Acquire("VARNOPC", folder + "/missing"), InstanceLockResult::Unavailable);
    EXPECT_FALSE(lock.Held());
    // A link planted where the lock file belongs is not followed.
    std::string target = folder + "/target";
    ASSERT_EQ(::symlink(target.c_str(), (folder + "/VARNOPC").c_str()), 0);
    EXPECT_EQ(lock.Acquire("VARNOPC", folder), InstanceLockResult::Unavailable);
    struct stat st;
    // The target still does not exist, so nothing was created through the link.
    EXPECT_NE(::stat(target.c_str(), &st), 0);
}

TEST(RuntimeFolder, UsesTheUsersRuntimeFolderWhenItIsAnAbsolutePath) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied because setenv may invalidate the pointer that getenv returned.
    std::string savedValue = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(platform::RuntimeFolder(), "/run/user/1000");
    ::setenv("XDG_RUNTIME_DIR", "relative", 1);
    EXPECT_EQ(platform::RuntimeFolder(), "/tmp");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(platform::RuntimeFolder(), "/tmp");
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
}

} // namespace
