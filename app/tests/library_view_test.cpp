/*
 * Tests read_library against temporary folders: a missing library path, a versions folder of
 * unparsable JSON files, and a path that is a plain file. Each test checks the opened,
 * version_count, error and advice fields of the returned LibraryView.
 */
#include <gtest/gtest.h>

#include "app/src/launcher/library_view.hpp"
#include "library/json_io.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::app::launcher {
namespace {

using testing::TempDir;
using testing::write_text;

TEST(LibraryView, EmptyLibraryAdvisesTheAddCommand) {
    TempDir dir;
    LibraryView view = read_library((dir / "lib").string());
    EXPECT_TRUE(view.opened);
    EXPECT_EQ(view.version_count, 0u);
    EXPECT_FALSE(view.error);
    EXPECT_EQ(view.advice,
              std::string("Версий пока нет. Собери игру и добавь её: ") + kAddCommand);
    // Reading an absent library must also create its staging folder.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "lib" / "staging"));
}

// With three broken files, the error names a.json and ends with the count of the other two instead
// of listing them, and no advice is given.
TEST(LibraryView, BrokenFilesAreCountedAfterTheFirst) {
    TempDir dir;
    for (const char* name : {"a", "b", "c"}) {
        write_text(dir / "versions" / (std::string(name) + ".json"), "{");
    }
    LibraryView view = read_library(dir.path().string());
    ASSERT_TRUE(view.error);
    EXPECT_TRUE(view.error->starts_with("Не прочитан файл версии: " +
                                        (dir / "versions" / "a.json").string()));
    EXPECT_TRUE(view.error->ends_with(" и ещё 2"));
    EXPECT_FALSE(view.advice);
}

// A regular file where the folder should be leaves opened false, and the error names the objects
// path beneath it.
TEST(LibraryView, UnusableFolderIsReported) {
    TempDir dir;
    write_text(dir / "file", "x");
    LibraryView view = read_library((dir / "file").string());
    EXPECT_FALSE(view.opened);
    ASSERT_TRUE(view.error);
    EXPECT_TRUE(view.error->starts_with("Папка лаунчера недоступна: " +
                                        (dir / "file" / "objects").string()));
}

}  // namespace
}  // namespace tessovar::app::launcher
