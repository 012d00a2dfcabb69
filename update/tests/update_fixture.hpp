#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "library/library.hpp"
#include "tests/support/temp_dir.hpp"
#include "update/download.hpp"
#include "update/tests/test_site.hpp"

namespace tessovar::update::testing {

// A library in a temp folder and a site that offers it updates; `update` checks and installs
// the way the launcher does, as launcher 0.1.3 running from `exe` (unknown when absent).
struct UpdateFixture : ::testing::Test {
    TestSite site;
    tessovar::testing::TempDir dir;
    library::Library library;
    Progress progress;

    void SetUp() override {
        auto opened = library::Library::open((dir / "lib").string());
        ASSERT_TRUE(opened);
        library = *opened;
    }
    std::expected<InstallResult, UpdateError> update(
        const std::optional<std::filesystem::path>& exe = std::nullopt) {
        auto check =
            check_for_update(site.updater(), library.root,
                             RunningLauncher{"0.1.3", exe.value_or(std::filesystem::path())});
        if (!check) {
            return std::unexpected(check.error());
        }
        return install_update(site.updater(), library, *check, exe, progress);
    }
    std::string file_address(const library::FileRef& entry) {
        return site.server().base_url() + site.file_path(entry.sha256);
    }
};

}  // namespace tessovar::update::testing
