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
        "# header\r\n\r\nnumpy==1.0  # pinned\rpandas \\\n  # a comment line inside\n  ==2.0\nlast\\");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "numpy==1.0");
    EXPECT_EQ(lines[0].line_number, 3u);
    EXPECT_EQ(lines[1].text, "pandas==2.0");
    EXPECT_EQ(lines[1].line_number, 4u);
    EXPECT_EQ(lines[2].text, "last");
}

// The fast path for plain "name==version" lines must take only lines the
// full parser reads as themselves, and reading a file through it must give
// what the full parser gives.
TEST_F(PinnedFileTest, PlainPinFastPathAgreesWithTheFullParser) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"numpy==1.19.2", true},
        {"Flask_Login.x-Y==0.5.0", true},
        {"A1==00.01", true},
        {"a==" + std::string(19, '9'), true},
        {"a==" + std::string(20, '9'), false},
        {"a==1.0rc1", false},
        {"a==1.0.post1", false},
        {"a==1.0+local", false},
        {"a==v1", false},
        {"a==1.*", false},
        {"a==1.", false},
        {"a==.1", false},
        {"a==1..2", false},
        {"a===1.0", false},
        {"a == 1.0", false},
        {"a==1.0\t", false},
        {"a[x]==1.0", false},
        {"a==1.0;python_version<'3'", false},
        {"a==1.0,!=2", false},
        {"a==1==2", false},
        {"a-==1", false},
        {"_a==1", false},
        {"a==", false},
        {"==1", false},
        {"a>=1", false},
        {"a@ https://h/a.whl", false},
        {"-r x.txt", false},
        {"caf\xc3\xa9==1", false},
    };
    // The reader scans plain lines itself, up to any line break.
    const std::vector<std::string> breaks = {"\n", "\r\n", "\r", "\v", "\xe2\x80\xa8"};
    std::string file = "# header\r\n  Upper_Case.name==2.0  # why\r\n";
    for (const auto& [line, plain] : cases) {
        EXPECT_EQ(plain_pin(line).has_value(), plain) << line;
        if (!plain) continue;
        EXPECT_EQ(normalise_requirement(line), line);
        file += line + breaks[file.size() % breaks.size()];
    }
    // A plain-looking line that continues another, and plain starts of lines that are not plain.
    file += "continued==1.\\\n  2\njoin \\\ned==3\nsix==1.16.0 ; python_version < \"3\"\nx[y]==3\nx_z===4\n";
    file += "rc==1.0rc1\nlocal==1.0+local\nnumpy==9";

    // What the full parser alone reads from the same file.
    VersionsMap expected;
    for (const RequirementLine& line : logical_requirement_lines(file)) {
        const std::vector<std::string> parts = text::split(normalise_requirement(line.text), "==");
        ASSERT_EQ(parts.size(), 2u) << line.text;
        expected.set(Package::from_string(parts[0]).name(), parts[1]);
    }
    const auto path = write(file);
    EXPECT_EQ(RequirementGenerator::read_requirements_versions(path), expected);
    ASSERT_TRUE(expected.contains("continued") && expected.contains("joined"));
    EXPECT_EQ(*expected.find("continued"), "1.2");
    EXPECT_EQ(RequirementGenerator::read_requirements(path).back(), "numpy==9");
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
        {"numpy==1.0\nscipy>=1.0\n", "Requirement scipy>=1.0 is not pinned"},
        {"a==1,==2\n", "too many values to unpack (expected 2)"},
        {"numpy==1.0\r\n\nsix==1.0\r--index-url https://bob:secret@host/simple\n", "pins.txt, line 4: "},
        {"-r base.txt\n", "pins.txt, line 1: "},
        {"scipy>=1.0\n-r base.txt\n", "pins.txt, line 2: "},  // a line that does not parse comes before an unpinned one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const std::string message = test::expect_error_message<ValueError>(
            [&] { RequirementGenerator::read_requirements_versions(write(c.content)); });
        if (std::string_view(c.message).starts_with("pins.txt")) {
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
            EXPECT_EQ(message.find("secret"), std::string::npos) << message;
        } else {
            EXPECT_EQ(message, c.message);
        }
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
