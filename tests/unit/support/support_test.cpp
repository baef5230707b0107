#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/errors.h"
#include "support/files.h"
#include "support/process.h"
#include "support/redact.h"
#include "test_support.h"

namespace quorl {
namespace {

TEST(RedactTest, HidesPasswordsOnlyWhereThereAreCredentials) {
    EXPECT_EQ(redact_credentials("https://bob:s3cr3t@host/repository/pypi-all/simple"),
              "https://bob:****@host/repository/pypi-all/simple");
    EXPECT_EQ(redact_credentials("a https://u:p@h/x and http://v:q@i/y"),
              "a https://u:****@h/x and http://v:****@i/y");
    EXPECT_EQ(redact_credentials("https://:@host/simple"), "https://:****@host/simple");
    EXPECT_EQ(redact_credentials("https://host/simple user@mail"), "https://host/simple user@mail");
    EXPECT_EQ(redact_credentials("https://token@host/x"), "https://token@host/x");
    // Passwords go into URLs unescaped: every character of them stays hidden.
    EXPECT_EQ(redact_credentials("'https://bob:p/a?s#s@w:rd@host/simple'"), "'https://bob:****@host/simple'");
    EXPECT_EQ(redact_credentials("https://host:8080/simple\thttps://u:p@h"), "https://host:8080/simple\thttps://u:****@h");
}

class FilesTest : public testing::Test {
protected:
    test::TemporaryDirectory dir_;
};

TEST_F(FilesTest, ReplaceAtomicallyWritesAndLeavesNoTemporaryFile) {
    const auto target = dir_ / "out.json";
    files::replace_atomically(target, "old");
    files::replace_atomically(target, "new");
    EXPECT_EQ(files::read(target), "new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
}

TEST_F(FilesTest, FailedReplaceKeepsThePreviousFile) {
    const auto target = dir_ / "out.json";
    files::replace_atomically(target, "previous");
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
    std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_THROW(files::replace_atomically(target, "next"), OsError);
    EXPECT_EQ(files::read(target), "previous");
}

TEST_F(FilesTest, MissingParentDirectoryIsAnOsError) {
    EXPECT_THROW(files::replace_atomically(dir_ / "missing" / "out.json", "x"), OsError);
    EXPECT_THROW(files::read(dir_ / "missing.txt"), OsError);
    EXPECT_THROW(files::read(dir_.path()), OsError);
}

TEST(ProcessTest, CapturesBothStreamsAndReportsStatusAndSignal) {
    const ProcessResult ok = run_process({"sh", "-c", "echo out; echo err >&2; exit 3"},
                                         {StreamMode::Capture, StreamMode::Capture});
    EXPECT_EQ(ok.out, "out\n");
    EXPECT_EQ(ok.err, "err\n");
    EXPECT_EQ(ok.exit_status, 3);
    testing::internal::CaptureStderr();
    const ProcessResult killed = run_process({"sh", "-c", "kill -9 $$"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: sh was killed by signal 9 (Killed)\n");
    EXPECT_EQ(killed.signal, 9);
    EXPECT_EQ(killed.exit_status, 137);
    EXPECT_THROW(run_process({"/nonexistent/program"}), OsError);
}

TEST(ProcessTest, LargeOutputOnBothStreamsDoesNotBlock) {
    const ProcessResult big = run_process(
        {"sh", "-c", "head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2"},
        {StreamMode::Capture, StreamMode::Capture});
    EXPECT_EQ(big.out.size(), 300000u);
    EXPECT_EQ(big.err.size(), 300000u);
}

}  // namespace
}  // namespace quorl
