#include "release/package_extras_manager.h"

#include <gtest/gtest.h>

namespace quorl {
namespace {

using Strings = std::vector<std::string>;

TEST(PackageExtrasManagerTest, IndexUrlsCarryCredentialsOnlyWhenSet) {
    struct Case {
        std::optional<std::string> user, pass;
        const char* prefix;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, "https://host.test/"}, {"", "", "https://:@host.test/"},
        {"bob", std::nullopt, "https://bob:@host.test/"},   {std::nullopt, "s3cr3t", "https://:s3cr3t@host.test/"},
        {"bob", "s3cr3t", "https://bob:s3cr3t@host.test/"},
    };
    for (const Case& c : cases) {
        const auto constants = PackageExtrasManagerConstants::compute("/root", "", c.user, c.pass, "host.test");
        const std::string prefix = c.prefix;
        EXPECT_EQ(constants.DEFAULT_EXTRAS_PYPI,
                  (Strings{prefix + "repository/pypi-all/simple", prefix + "repository/pypi-snapshot/simple"}));
        EXPECT_EQ(constants.DEFAULT_TRUSTED_DOMAINS, Strings{"host.test"});
    }
}

TEST(PackageExtrasManagerTest, InstallRootFromVariableOrExecutable) {
    const auto from_exe = PackageExtrasManagerConstants::compute(std::nullopt, "/opt/quorl/venv/bin/quorl-tool",
                                                                 std::nullopt, std::nullopt, "h");
    EXPECT_EQ(from_exe.ROOT_PATH, "/opt/quorl");
    EXPECT_EQ(from_exe.RUNTIME_FOLDER, "/opt/quorl/runtime");
    EXPECT_EQ(from_exe.RUNTIME_REQUIREMENTS, "/opt/quorl/runtime/requirements_quorl_runtime.txt");
    EXPECT_EQ(from_exe.SETUP_FOLDER, "/opt/quorl/setup");
    EXPECT_EQ(from_exe.DEFAULT_EXCLUDE_TXT, "/opt/quorl/setup/exclude.txt");

    const auto from_variable =
        PackageExtrasManagerConstants::compute("/srv/root", "/opt/quorl/venv/bin/x", std::nullopt, std::nullopt, "h");
    EXPECT_EQ(from_variable.ROOT_PATH, "/srv/root");
    const auto empty_variable =
        PackageExtrasManagerConstants::compute("", "/opt/quorl/venv/bin/x", std::nullopt, std::nullopt, "h");
    EXPECT_EQ(empty_variable.ROOT_PATH, "/opt/quorl");
}

}  // namespace
}  // namespace quorl
