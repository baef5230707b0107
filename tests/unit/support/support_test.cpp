#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"
#include "support/files.h"
#include "support/heap.h"
#include "support/ordered_map.h"
#include "support/process.h"
#include "support/redact.h"
#include "support/url_credentials.h"
#include "test_support.h"

namespace quorl {
namespace {

TEST(RedactTest, HidesPasswordsOnlyWhereThereAreCredentials) {
    EXPECT_EQ(redact_credentials("https://bob:s3cr3t@host/repository/pypi-all/simple"),
              "https://bob:****@host/repository/pypi-all/simple");
    EXPECT_EQ(redact_credentials("a https://u:p@h/x and http://v:q@i/y"), "a https://u:****@h/x and http://v:****@i/y");
    EXPECT_EQ(redact_credentials("https://:@host/simple"), "https://:****@host/simple");
    EXPECT_EQ(redact_credentials("https://host/simple user@mail"), "https://host/simple user@mail");
    EXPECT_EQ(redact_credentials("https://token@host/x"), "https://token@host/x");
    // Passwords go into URLs unescaped: every character of them stays hidden.
    EXPECT_EQ(redact_credentials("'https://bob:p/a?s#s@w:rd@host/simple'"), "'https://bob:****@host/simple'");
    EXPECT_EQ(redact_credentials("https://host:8080/simple\thttps://u:p@h"),
              "https://host:8080/simple\thttps://u:****@h");
}

TEST(RedactTest, HidesRememberedSecretsWhateverTheyHold) {
    // A password a URL pattern cannot delimit: a quote and a space in it.
    remember_url_secrets("--index=https://zed:q%22uo%20te@h/x");
    remember_secret("****");
    EXPECT_EQ(redact_credentials("pip: https://zed:q\"uo te@h/x, q%22uo%20te, q%22uo te"),
              "pip: https://zed:****@h/x, ****, q%22uo te");
}

// Every key in one probe chain that runs off the end of the table and grows
// with it: keys are still found, replaced in place and listed in order.
TEST(OrderedMapTest, KeysOfOneHashAreKeptApart) {
    struct OneHash {
        std::size_t operator()(const std::string&) const { return 15; }
    };
    OrderedMap<std::string, int, OneHash> map;
    for (int i = 0; i < 40; ++i) map.set(std::to_string(i), i);
    map.set("7", -7);
    map["40"] = 40;
    ASSERT_EQ(map.size(), 41u);
    for (int i = 0; i <= 40; ++i) {
        ASSERT_NE(map.find(std::to_string(i)), nullptr) << i;
        EXPECT_EQ(*map.find(std::to_string(i)), i == 7 ? -7 : i);
        EXPECT_EQ(map.entries()[i].first, std::to_string(i));
    }
    EXPECT_FALSE(map.contains("41"));
}

// The insertion from views must leave the map as set() does, through
// growth of the table, keys on the heap and replaced values.
TEST(OrderedMapTest, SetFromViewsAgreesWithSet) {
    const auto key_of = [](int i) { return "name-" + std::to_string(i) + (i % 3 == 0 ? std::string(20, 'x') : ""); };
    OrderedMap<std::string, std::string> by_set;
    OrderedMap<std::string, std::string> by_views;
    for (int i = 0; i < 100; ++i) {
        by_set.set(key_of(i % 70), std::to_string(i));
        by_views.set_from_views(key_of(i % 70), std::to_string(i));
    }
    EXPECT_EQ(by_views, by_set);
    EXPECT_EQ(by_views.size(), 70u);
    ASSERT_NE(by_views.find(key_of(3)), nullptr);
    EXPECT_EQ(*by_views.find(key_of(3)), "73");
}

TEST(UrlCredentialsTest, SplitsUserInfoAsPipReadsIt) {
    struct Case {
        const char* url;
        const char* without;
        const char* host;
        const char* login;
        const char* password;
        bool has_password;
    };
    for (const Case& c : {
             Case{"https://bob:s3cr3t@host:8080/simple", "https://host:8080/simple", "host", "bob", "s3cr3t", true},
             Case{"https://a%40b:p%2Fw%20x%zz@h/s", "https://h/s", "h", "a@b", "p/w x%zz", true},
             // Written as it is: the password runs to the last "@".
             Case{"https://bob:p/a?s#s@w:rd@host/simple", "https://host/simple", "host", "bob", "p/a?s#s@w:rd", true},
             Case{"https://token@host/x", "https://host/x", "host", "token", "", false},
         }) {
        const std::optional<UrlCredentials> found = url_credentials(c.url);
        ASSERT_TRUE(found) << c.url;
        EXPECT_EQ(found->url_without_credentials, c.without);
        EXPECT_EQ(found->host, c.host);
        EXPECT_EQ(found->login, c.login);
        EXPECT_EQ(found->password, c.password);
        EXPECT_EQ(found->has_password, c.has_password);
    }
    for (const char* plain : {"u1", "https://host/simple", "https://host:8080/a@b", "host:1@x"}) {
        EXPECT_FALSE(url_credentials(plain)) << plain;
    }
    EXPECT_EQ(percent_decode(percent_encode("a b/%\"\xff", "/")), "a b/%\"\xff");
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

TEST_F(FilesTest, ReplacementsPutNothingInPlaceUntilCommittedAndAllOrNone) {
    const auto first = dir_ / "a.json", second = dir_ / "b.json";
    files::replace_atomically(first, "a1");
    files::replace_atomically(second, "b1");
    {
        files::Replacements failing;
        failing.add(first, "a2");
        EXPECT_THROW(failing.add(dir_ / "missing" / "c.json", "c2"), OsError);
    }
    {
        files::Replacements committed;
        committed.add(first, "a3");
        committed.add(second, "b3");
        EXPECT_EQ(files::read(first), "a1");
        committed.commit();
    }
    EXPECT_EQ(files::read(first), "a3");
    EXPECT_EQ(files::read(second), "b3");
    // No temporary file is left, by the failed batch or the committed one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2);
}

TEST_F(FilesTest, ReplacementsOfMoreFilesThanAreKeptOpenAllLand) {
    files::Replacements many;
    for (int i = 0; i < 100; ++i) many.add(dir_ / std::to_string(i), std::to_string(i));
    many.commit();
    EXPECT_EQ(files::read(dir_ / "0"), "0");
    EXPECT_EQ(files::read(dir_ / "99"), "99");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 100);
}

// More pieces than one system call takes, empty ones among them.
TEST_F(FilesTest, ReplacementFromPiecesHoldsThemOneAfterTheOther) {
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) texts.push_back(i % 7 == 0 ? "" : std::to_string(i) + ",");
    const std::vector<std::string_view> pieces(texts.begin(), texts.end());
    std::string joined;
    for (const std::string& text : texts) joined += text;
    files::Replacements replacements;
    replacements.add(dir_ / "joined", pieces);
    replacements.commit();
    EXPECT_EQ(files::read(dir_ / "joined"), joined);
}

TEST_F(FilesTest, MissingParentDirectoryIsAnOsError) {
    EXPECT_THROW(files::replace_atomically(dir_ / "missing" / "out.json", "x"), OsError);
    EXPECT_THROW(files::read(dir_ / "missing.txt"), OsError);
    EXPECT_THROW(files::read(dir_.path()), OsError);
}

TEST_F(FilesTest, ReplaceThroughADanglingSymlinkCreatesItsTarget) {
    std::filesystem::create_directories(dir_ / "sub");
    std::filesystem::create_symlink("sub/new.txt", dir_ / "link");
    EXPECT_EQ(files::replaced_file(dir_ / "link"), dir_ / "sub" / "new.txt");
    files::replace_atomically(dir_ / "link", "x");
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link"));
    EXPECT_EQ(files::read(dir_ / "sub" / "new.txt"), "x");
    EXPECT_EQ(files::replaced_file("/dev/null"), std::nullopt);
}

TEST(ProcessTest, ChildReadsNoInputAndAFloodIsStopped) {
    const ProcessResult quiet = run_process({"cat"}, {.stdout_mode = StreamMode::Capture});
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.exit_status, 0);
    const ProcessResult flood =
        run_process({"yes"}, {.stdout_mode = StreamMode::Capture, .capture_limit = std::size_t{1} << 20});
    EXPECT_TRUE(flood.overflowed);
    EXPECT_EQ(flood.out.size(), std::size_t{1} << 20);
    EXPECT_EQ(flood.signal, SIGKILL);
}

TEST(ProcessTest, CapturesBothStreamsAndReportsStatusAndSignal) {
    const ProcessResult ok =
        run_process({"sh", "-c", "echo out; echo err >&2; exit 3"}, {StreamMode::Capture, StreamMode::Capture});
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
    const ProcessResult big = run_process({"sh", "-c", "head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2"},
                                          {StreamMode::Capture, StreamMode::Capture});
    EXPECT_EQ(big.out.size(), 300000u);
    EXPECT_EQ(big.err.size(), 300000u);
}

TEST(ProcessTest, SetsEnvironmentAndKeepsTheLastBytesOfEndlessOutput) {
    ProcessOptions options{StreamMode::Capture, StreamMode::Capture};
    options.environment = {{"QUORL_TEST_VALUE", "given"}};
    options.keep_last_bytes = 1000;
    const ProcessResult result =
        run_process({"sh", "-c", "echo $QUORL_TEST_VALUE; head -c 300000 /dev/zero >&2; echo end >&2"}, options);
    EXPECT_EQ(result.out, "given\n");
    EXPECT_EQ(result.err.size(), 1000u);
    EXPECT_EQ(result.err.substr(996), "end\n");
    EXPECT_EQ(result.err_dropped, 299004u);
}

// Reading a large environment relies on this: a large block comes from the
// heap, whose free top carries the huge-page advice, rather than from a
// mapping of its own (VmFlags "hg" in /proc/self/smaps).
TEST(HeapTest, LargeBlocksComeFromTheHeapAdvisedForHugePages) {
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage")) GTEST_SKIP() << "no transparent huge pages";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator does not take blocks from the heap";
#endif
    heap::prefer_huge_pages();
    void* const block = std::malloc(std::size_t{8} << 20);
    ASSERT_NE(block, nullptr);
    // Its middle: the advice starts at the first 2 MiB boundary of the heap's free top.
    const auto address = reinterpret_cast<std::uintptr_t>(block) + (std::size_t{4} << 20);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    bool advised = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        if (std::istringstream(line) >> std::hex >> start >> dash >> end && dash == '-') {
            inside = start <= address && address < end;
        } else if (inside && line.starts_with("VmFlags:")) {
            advised = line.find(" hg") != std::string::npos;
        }
    }
    std::free(block);
    EXPECT_TRUE(advised);
}

}  // namespace
}  // namespace quorl
