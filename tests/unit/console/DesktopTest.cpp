/*
 * Tests three desktop helpers. SingleInstance refuses a second holder of the lock at a path until
 * the first object is destroyed or its process dies, and it does so across users too.
 * computerNameOf and LocalComputerName reduce a host name to its first dot-separated label, cut to
 * fifteen bytes. FakeHotKeys emits activated only for a registered combination. The multi-process
 * tests fork, and the child reports what it saw through its exit status or a pipe.
 */
#include "platform/FakeHotKeys.h"
#include "platform/LocalComputerName.h"
#include "platform/SingleInstance.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Both objects here live in one process, so second's refusal does not rely on a separate process.
// third succeeds only because the closing brace destroyed first and second.
TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstEnds) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/console.lock";
    {
        SingleInstance first(path);
        ASSERT_TRUE(first.acquired());
        SingleInstance second(path);
        EXPECT_FALSE(second.acquired());
    }
    SingleInstance third(path);
    EXPECT_TRUE(third.acquired());
}

TEST(SingleInstance, AnotherUsersConsoleIsRefusedToo) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 01777), 0); // like /run/lock
    const QString path = dir.path() + "/console.lock";
    SingleInstance first(path); // root's console: a root-owned lock file
    ASSERT_TRUE(first.acquired());
    const pid_t child = ::fork();
    if (child == 0) {
        // The group ids are dropped before the user id, since a process that is no longer root may
        // not change its groups. Exit 3 reports a failed switch, and 1 reports a lock wrongly
        // granted.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(3);
        SingleInstance second(path);
        ::_exit(second.acquired() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a second console started; 3: could not change user";
}

TEST(SingleInstance, AKilledHolderLeavesNoStaleLock) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/console.lock";
    // The pipe makes the parent block until the child has tried the lock, so the parent's first
    // check cannot run before the child holds it.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstance held(path);
        const char ok = held.acquired() ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        ::pause(); // until killed
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    // SIGKILL below gives the child no chance to run its destructor, so the later success shows
    // that the lock ends with the process itself.
    EXPECT_FALSE(SingleInstance(path).acquired());
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(SingleInstance(path).acquired());
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(SingleInstance, LockFileFromTheEnvironment) {
    qputenv("TEACHER_LOCK_FILE", "/tmp/some-test.lock");
    EXPECT_EQ(SingleInstance::defaultLockPath(), QString("/tmp/some-test.lock"));
    qunsetenv("TEACHER_LOCK_FILE");
    EXPECT_TRUE(SingleInstance::defaultLockPath().endsWith("teacher-console.lock"));
}

// For "a-very-long-host-name.example" the first label is the 21 bytes "a-very-long-host-name", and
// keeping 15 gives "a-very-long-hos". An empty host gives an empty name.
TEST(LocalComputerName, IsTheFirstLabelOfTheHostNameInFifteenBytes) {
    const std::pair<const char*, const char*> cases[] = {
        {"pc01", "pc01"},
        {"teacher-pc.lab.example.org", "teacher-pc"},
        {"a-very-long-host-name-indeed", "a-very-long-hos"},
        {"a-very-long-host-name.example", "a-very-long-hos"},
        {"fifteen-letters", "fifteen-letters"},
        {"", ""},
    };
    for (const auto& [host, name] : cases)
        EXPECT_EQ(computerNameOf(host), QByteArray(name)) << host;
    char host[256] = {};
    // Passing one byte less than the buffer keeps its zeroed last byte as a terminator even if the
    // name fills the rest.
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(LocalComputerName(), computerNameOf(host));
}

TEST(FakeHotKeys, DeliversOnlyRegisteredCombinations) {
    FakeHotKeys keys;
    QList<int> seen;
    QObject::connect(&keys, &HotKeys::activated, [&](int id) { seen << id; });
    keys.registerHotKey(5, HotKeys::Alt | HotKeys::Shift, 0xff08);
    EXPECT_TRUE(keys.press(HotKeys::Alt | HotKeys::Shift, 0xff08));
    EXPECT_FALSE(keys.press(HotKeys::Alt, 0xff08));
    keys.unregisterHotKey(5);
    EXPECT_FALSE(keys.press(HotKeys::Alt | HotKeys::Shift, 0xff08));
    EXPECT_EQ(seen, QList<int>{5});
}

} // namespace
