/*
 * Checks how environment variables are read and how the per-user data folders are chosen. APPDATA
 * and LOCALAPPDATA win everywhere, Windows looks at nothing else, and other systems fall back to
 * XDG_DATA_HOME and then HOME. Each ScopedEnv sets a variable for the rest of its scope, or
 * removes it when given std::nullopt.
 */
#include <gtest/gtest.h>

#include "platform/environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::platform {
namespace {

using testing::ScopedEnv;

TEST(Environment, DataFoldersPreferTheWindowsVariables) {
    ScopedEnv appdata("APPDATA", "/roaming");
    ScopedEnv local("LOCALAPPDATA", "/local");
    EXPECT_EQ(roaming_data_dir(), std::filesystem::path("/roaming"));
    EXPECT_EQ(local_data_dir(), std::filesystem::path("/local"));
}

#ifdef _WIN32
TEST(Environment, DataFoldersAreOnlyTheWindowsVariables) {
    ScopedEnv appdata("APPDATA", std::nullopt);
    ScopedEnv local("LOCALAPPDATA", std::nullopt);
    // XDG_DATA_HOME is set here but must be ignored, so both answers stay empty on Windows.
    ScopedEnv xdg("XDG_DATA_HOME", "C:\\xdg");
    EXPECT_EQ(roaming_data_dir(), std::nullopt);
    EXPECT_EQ(local_data_dir(), std::nullopt);
    // A folder name with non-ASCII letters must come back as exactly these UTF-16 characters.
    ScopedEnv named("LOCALAPPDATA", "C:\\Users\\Иван\\AppData\\Local");
    EXPECT_EQ(local_data_dir(),
              std::filesystem::path(L"C:\\Users\\\u0418\u0432\u0430\u043d\\AppData\\Local"));
}
#else
TEST(Environment, DataFoldersFallBackToXdg) {
    ScopedEnv appdata("APPDATA", std::nullopt);
    ScopedEnv local("LOCALAPPDATA", std::nullopt);
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/xdg");
        EXPECT_EQ(roaming_data_dir(), std::filesystem::path("/xdg"));
        EXPECT_EQ(local_data_dir(), std::filesystem::path("/xdg"));
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
        ScopedEnv home("HOME", "/home/player");
        // With no XDG_DATA_HOME the folder is HOME joined with .local/share, here
        // /home/player/.local/share.
        EXPECT_EQ(local_data_dir(), std::filesystem::path("/home/player/.local/share"));
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
        ScopedEnv home("HOME", std::nullopt);
        // With neither variable there is no folder to offer.
        EXPECT_EQ(roaming_data_dir(), std::nullopt);
    }
}
#endif

TEST(Environment, ReadsVariables) {
    ScopedEnv value("TESSOVAR_TEST_VARIABLE", "x y");
    EXPECT_EQ(env("TESSOVAR_TEST_VARIABLE"), "x y");
    ScopedEnv cyrillic("TESSOVAR_TEST_VARIABLE", "Ночь у костра");
    EXPECT_EQ(env("TESSOVAR_TEST_VARIABLE"), "Ночь у костра");
    ScopedEnv empty("TESSOVAR_TEST_VARIABLE", "");
    EXPECT_EQ(env("TESSOVAR_TEST_VARIABLE"), "") << "set to nothing is still set";
    ScopedEnv gone("TESSOVAR_TEST_VARIABLE", std::nullopt);
    EXPECT_EQ(env("TESSOVAR_TEST_VARIABLE"), std::nullopt);
}

}  // namespace
}  // namespace tessovar::platform
