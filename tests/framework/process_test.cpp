/*
 * Tests find_proc_by_name against a fake process table and against a live process, and tests the
 * Linux::Run pid-file guard. Each test swaps the path root through ScopedRoot, so the code's proc/
 * and var/run/ paths land under a temporary directory, or, with an empty root, on the live system.
 * The pid-file tests build and destroy guards in nested scopes to show when the file is written,
 * locked and removed.
 */
#include "framework/process.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// A process table of our own under a temporary path root.
class FakeProcessTable : public ::testing::Test {
protected:
    // The stat lines cover a name with nested parentheses, a name with no closing parenthesis, an
    // empty file, one name shared by pids 55 and 66, and non-numeric entries (self, version) that
    // must not count as processes.
    void SetUp() override
    {
        process(12, "12 (controller) S 1 12 12 0 -1 4194560");
        process(55, "55 (twin) S 1");
        process(66, "66 (twin) S 1");
        process(34, "34 (other) R 1");
        process(56, "56 (a (b) c) S 1");
        process(78, "78 (unterminated S 1");
        process(90, "");
        dir.write("proc/self/stat", "1 (self) S 1");
        dir.write("proc/version", "Linux");
    }

    void process(int pid, const std::string& stat) { dir.write("proc/" + std::to_string(pid) + "/stat", stat); }

    // dir is declared before root, so it is built first and root can use its path; root is
    // destroyed first, restoring the old root before the directory is removed.
    testsupport::TempDir dir;
    testsupport::ScopedRoot root{dir.path()};
};

// A hint that names a matching process wins, which is how "twin" resolves to either 55 or 66. A
// hint of 0, -1, an absent pid or a non-matching pid falls back to a scan. Matching is exact:
// "Controller" and "control" find nothing.
TEST_F(FakeProcessTable, FindsACommandNameByHintOrByScan)
{
    struct {
        const char* name;
        int hint;
        int found;
    } const cases[] = {
        {"controller", 12, 12},
        {"controller", 34, 12},
        {"controller", 0, 12},
        {"controller", -1, 12},
        {"controller", 4242, 12},
        {"twin", 66, 66},
        {"twin", 55, 55},
        {"a (b) c", 0, 56},
        {"unterminated S 1", 0, -1},
        {"self", 0, -1},
        {"Controller", 0, -1},
        {"control", 0, -1},
        {"nobody", 0, -1},
        {"", 90, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(find_proc_by_name(c.name, c.hint), c.found) << c.name << " hint " << c.hint;
}

// With no proc directory under the root, the lookup yields -1 and does not fail.
TEST(ProcessTable, WithoutAProcessTableNothingIsFound)
{
    testsupport::TempDir dir;
    testsupport::ScopedRoot root(dir.path());
    EXPECT_EQ(find_proc_by_name("init", 0), -1);
}

// Returns the pids that pgrep prints for an exact name match, with trailing newlines removed, or
// "" when there are none or pgrep cannot run.
std::string pgrepExact(const std::string& name)
{
    FILE* pgrep = popen(("pgrep -x '" + name + "'").c_str(), "r");
    std::string text;
    char buffer[256];
    while (pgrep && fgets(buffer, sizeof buffer, pgrep))
        text += buffer;
    if (pgrep)
        pclose(pgrep);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// An empty root sends the lookup to the system's own /proc, where pgrep looks too.
TEST(ProcessTable, AgreesWithPgrepOnARealProcess)
{
    testsupport::ScopedRoot root("");
    // "kvd-t" plus at most six digits stays within the 15 visible characters that PR_SET_NAME
    // keeps.
    std::string name = "kvd-t" + std::to_string(getpid() % 1000000);

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        prctl(PR_SET_NAME, name.c_str());
        if (write(ready[1], "r", 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    char byte;
    // Waiting for the byte ensures the child has renamed itself before either pgrep or the lookup
    // runs.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);

    EXPECT_EQ(pgrepExact(name), std::to_string(child));
    EXPECT_EQ(find_proc_by_name(name.c_str(), 0), child);
    // Our own pid as the hint names another process, so the result must still come from the scan.
    EXPECT_EQ(find_proc_by_name(name.c_str(), getpid()), child);
    EXPECT_EQ(find_proc_by_name(name.c_str(), child), child);

    // Once the child is killed and reaped, a hint pointing straight at its pid also finds nothing.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(pgrepExact(name), "");
    EXPECT_EQ(find_proc_by_name(name.c_str(), child), -1);
}

TEST(PidFile, HoldsTheDecimalPidAndIsRemovedWithTheGuard)
{
    testsupport::TempDir dir;
    testsupport::ScopedRoot root(dir.path());
    std::string path = dir.path() + "/var/run/server.pid";
    // The stale, longer content must be replaced in full by the bare decimal pid, with no trailing
    // newline.
    dir.write("var/run/server.pid", "99999999999 stale\n");
    {
        Linux::Run guard("server");
        EXPECT_TRUE(guard.is_open());
        EXPECT_EQ(guard.path(), path);
        EXPECT_EQ(testsupport::readFile(path), std::to_string(getpid()));
        struct stat info;
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        // umask has no read-only form, so the mask is read by setting 0 and then putting the old
        // value back.
        mode_t mask = umask(0);
        umask(mask);
        EXPECT_EQ(info.st_mode & 0777, 0644 & ~mask);
    }
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST(PidFile, AFileThatCannotBeCreatedIsLeftAlone)
{
    testsupport::TempDir dir;
    testsupport::ScopedRoot root(dir.path());
    {
        Linux::Run guard("server");
        EXPECT_FALSE(guard.is_open());
    }
    // No var/run exists under the root; the guard fails to open and does not create the directory.
    EXPECT_NE(access((dir.path() + "/var/run").c_str(), F_OK), 0);
}

} // namespace

namespace {

// One daemon at a time: a second guard finds the file locked and leaves the
// first one's pid in it; once the first has gone, the file is free again.
TEST(PidFile, IsLockedForTheLifeOfTheGuardAndLeftAloneByASecondOne)
{
    testsupport::TempDir dir;
    testsupport::ScopedRoot root(dir.path());
    // The file is created in advance, so the later removal check shows that the guard removes a
    // file it did not create.
    dir.write("var/run/server.pid", "");
    std::string path = dir.path() + "/var/run/server.pid";
    {
        Linux::Run first("server");
        ASSERT_TRUE(first.is_open());
        EXPECT_FALSE(first.held_by_other());
        // Overwriting the content lets the next check show whether the second guard touched the
        // file.
        dir.write("var/run/server.pid", "12345");
        {
            Linux::Run second("server");
            EXPECT_FALSE(second.is_open());
            EXPECT_TRUE(second.held_by_other());
        }
        EXPECT_EQ(testsupport::readFile(path), "12345") << "neither truncated nor removed by the second";
        // update rewrites the holder's own pid over the foreign content.
        first.update();
        EXPECT_EQ(testsupport::readFile(path), std::to_string(getpid()));
    }
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    Linux::Run next("server");
    EXPECT_TRUE(next.is_open());
}

} // namespace
