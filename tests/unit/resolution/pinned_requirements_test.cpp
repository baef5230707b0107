#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "resolution/requirement_generator.h"
#include "resolution/requirement_line.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/text.h"
#include "test_support.h"

namespace quorl {
namespace {

using Strings = std::vector<std::string>;

class PinnedFileTest : public testing::Test {
protected:
    std::filesystem::path write(const std::string& content) { return dir_.write("pins.txt", content); }

    test::TemporaryDirectory dir_;
};

TEST(RequirementLineTest, NormalisesRequirementShapes) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"numpy==1.19.2", "numpy==1.19.2"},
        {"  numpy == 1.19.2 ", "numpy==1.19.2"},
        {"uvicorn[ standard , dev ]==0.20.0", "uvicorn[standard,dev]==0.20.0"},
        {"a[]==1", "a==1"},
        {"Flask_Login>=0.5, <1", "Flask_Login>=0.5,<1"},
        {"name (>=1.0)", "name>=1.0"},
        {"six==1.16.0 ;python_version < \"3.8\"", "six==1.16.0; python_version < \"3.8\""},
        {"pkg @ https://host/pkg-1.0.whl ; os_name == 'posix'", "pkg @ https://host/pkg-1.0.whl; os_name == \"posix\""},
        {"x===weird+local", "x===weird+local"},
        {"requests", "requests"},
    };
    for (const auto& [line, normal] : cases) EXPECT_EQ(normalise_requirement(line), normal) << line;

    for (const char* bad : {"-r other.txt", "--index-url https://u:p@h/simple", "-e .", "numpy=1.0", ".hidden",
                            "name-==1", "a[x", "a[x,]==1", "a==", "a==1;", "a==1 junk", "a @ not-a-url"}) {
        EXPECT_THROW(normalise_requirement(bad), ValueError) << bad;
    }
}

TEST(RequirementLineTest, SplitsLogicalLinesWithCommentsAndContinuations) {
    const auto lines = logical_requirement_lines(
        "\xEF\xBB\xBF# header\r\n\r\nnumpy==1.0  # pinned\rpandas \\\n  # a comment line inside\n  ==2.0\n"
        "click==8.1.7 \\\n    --hash=sha256:ab \\\n    --hash=sha256:CD\nfused=\\\n=1\nlast\\");
    const std::vector<std::pair<std::string, std::size_t>> expected = {
        {"numpy==1.0", 3},
        {"pandas  ==2.0", 4},
        {"click==8.1.7  --hash=sha256:ab  --hash=sha256:CD", 7},
        {"fused==1", 10},
        {"last", 12}};
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].text, expected[i].first);
        EXPECT_EQ(lines[i].line_number, expected[i].second);
    }
}

// Hash options are taken off only where the words before them are a
// requirement and every option is a well-formed --hash.
TEST(RequirementLineTest, TakesOffHashOptionsOnly) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"a==1", "a==1"},
        {"a==1 --hash=sha256:0aF --hash sha512:12", "a==1"},
        {"a==1 ; python_version >= '3.9'  --hash=sha384:ff", "a==1 ; python_version >= '3.9'"},
        {"a==1 --hash=sha256:00 --index-url x", "a==1 --hash=sha256:00 --index-url x"},
        {"--hash=sha256:00", "--hash=sha256:00"},
        {"-r other.txt", "-r other.txt"},
    };
    for (const auto& [line, requirement] : cases) EXPECT_EQ(without_hash_options(line), requirement) << line;
    for (const char* bad : {"a==1 --hash=md5:00", "a==1 --hash=sha256", "a==1 --hash=sha256:xyz", "a==1 --hash"}) {
        EXPECT_THROW(without_hash_options(bad), ValueError) << bad;
    }
}

TEST_F(PinnedFileTest, ReadsEntriesAndVersions) {
    const auto path = write(
        "numpy==1.19.2\n\n# comment\npandas == 1.1.3  # why\nuvicorn[standard]==0.20.0\n"
        "six==1.16.0; python_version < \"3.8\"\nNumPy==1.20\n");
    EXPECT_EQ(RequirementGenerator::read_requirements(path),
              (Strings{"numpy==1.19.2", "pandas==1.1.3", "uvicorn[standard]==0.20.0",
                       "six==1.16.0; python_version < \"3.8\"", "NumPy==1.20"}));
    const VersionsMap versions = RequirementGenerator::read_requirements_versions(path);
    std::vector<std::pair<std::string, std::string>> expected = {{"numpy", "1.19.2"},
                                                                 {"pandas", "1.1.3"},
                                                                 {"uvicorn", "0.20.0"},
                                                                 {"six", "1.16.0; python_version < \"3.8\""},
                                                                 {"NumPy", "1.20"}};
    EXPECT_EQ(versions.entries(), expected);
    EXPECT_TRUE(RequirementGenerator::read_requirements_versions(write("")).empty());
}

TEST_F(PinnedFileTest, RejectsUnpinnedDoublyPinnedAndOptionLines) {
    struct Case {
        const char* content;
        const char* message;  // or, for a line that does not parse, where it is
    };
    const std::vector<Case> cases = {
        {"numpy==1.0\nscipy>=1.0\n", "pins.txt, line 2: Requirement scipy>=1.0 is not pinned"},
        {"a==1,==2\n", "pins.txt, line 1: too many values to unpack (expected 2)"},
        {"six @ file:///tmp/six.whl\n", "pins.txt, line 1: Requirement six @ file:///tmp/six.whl is not pinned"},
        {"a==1 \\\n  --hash=sha256:zz\n", "pins.txt, line 1: Invalid --hash value 'sha256:zz'"},
        {"numpy==1.0\r\n\nsix==1.0\r--index-url https://bob:secret@host/simple\n", "pins.txt, line 4: "},
        {"-r base.txt\n", "pins.txt, line 1: "},
        {"scipy>=1.0\n-r base.txt\n", "pins.txt, line 2: "},  // a line that does not parse comes before an unpinned one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const std::string message = test::expect_error_message<ValueError>(
            [&] { RequirementGenerator::read_requirements_versions(write(c.content)); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(message.find("secret"), std::string::npos) << message;
    }
    EXPECT_THROW(RequirementGenerator::read_requirements(dir_ / "missing.txt"), OsError);
}

TEST(PinnedGroupsTest, PinsGroupsThenIndividualPackages) {
    VersionsMap versions;
    versions.set("numpy", "1.19.2");
    versions.set("pandas", "1.1.3");
    versions.set("setuptools", "68.0");
    versions.set("Setuptools", "1.0");
    versions.set("pyyaml", "6.0");
    RequirementGroups groups;
    groups.set("group1", {"numpy", "pandas", "setuptools"});
    groups.set("group2", {"numpy[develop]", "PyYAML"});
    groups.set("empty", {});
    groups.set("pandas", {"numpy"});

    const PinnedGroups only_groups = RequirementGenerator::generate_pinned_versions_groups(versions, groups, false);
    std::vector<std::pair<std::string, Strings>> expected = {
        {"group1", {"numpy==1.19.2", "pandas==1.1.3"}},
        {"group2", {"numpy[develop]==1.19.2", "PyYAML==6.0"}},
        {"empty", {}},
        {"pandas", {"numpy==1.19.2"}},
    };
    EXPECT_EQ(only_groups.entries(), expected);

    const PinnedGroups all = RequirementGenerator::generate_pinned_versions_groups(versions, groups);
    expected[3].second = {"pandas==1.1.3"};  // the individual entry replaces the group in place
    expected.push_back({"numpy", {"numpy==1.19.2"}});
    expected.push_back({"Setuptools", {"Setuptools==1.0"}});
    expected.push_back({"pyyaml", {"pyyaml==6.0"}});
    EXPECT_EQ(all.entries(), expected);
}

TEST(PinnedGroupsTest, LooksUpByCanonicalNameAndNamesWhatIsMissing) {
    VersionsMap versions;
    versions.set("PyYAML", "6.0");
    versions.set("zope.interface", "6.1");
    RequirementGroups groups;
    groups.set("g", {"pyyaml", "Zope_Interface"});
    EXPECT_EQ(RequirementGenerator::generate_pinned_versions_groups(versions, groups, false).entries()[0].second,
              (Strings{"pyyaml==6.0", "Zope-Interface==6.1"}));

    groups.set("g", {"flask[async]"});
    const std::string error = test::expect_error_message<KeyError>([&] {
        RequirementGenerator::generate_pinned_versions_groups(versions, groups, true, std::filesystem::path("p.txt"));
    });
    EXPECT_NE(error.find("'flask[async]'"), std::string::npos) << error;
    EXPECT_NE(error.find("p.txt"), std::string::npos) << error;
}

TEST_F(PinnedFileTest, RemoveEntriesComparesThePackagePartExactly) {
    const auto path =
        write("sklearn==0.0.post1\r\nnumpy==1.19.2\rSklearn==1.0\nsklearn[extra]==1.0\n sklearn==1\nsklearn\nsklearn");
    RequirementGenerator::remove_entries_from_file(path, {"sklearn"});
    EXPECT_EQ(files::read(path), "numpy==1.19.2\nSklearn==1.0\nsklearn[extra]==1.0\n sklearn==1\nsklearn\n");
}

TEST_F(PinnedFileTest, RemoveEntriesOnMissingFile) {
    const auto missing = dir_ / "missing.txt";
    testing::internal::CaptureStdout();
    RequirementGenerator::remove_entries_from_file(missing, {});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    RequirementGenerator::remove_entries_from_file(missing, {"sklearn"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Oops! something error\n");
    EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace quorl
