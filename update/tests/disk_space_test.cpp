// A library on a small disk of its own (a tmpfs, which takes root to mount): a build that
// cannot fit is refused before its first byte, and a disk that fills up meanwhile is named as
// such, with the staging folder cleared and the store as it should be.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <future>

#include "library/store.hpp"
#include "platform/files.hpp"
#include "tests/support/eventually.hpp"
#include "update/disk_room.hpp"
#include "update/download.hpp"
#include "update/tests/test_site.hpp"
#include "update/tests/update_fixture.hpp"

namespace tessovar::update {
namespace {

namespace fs = std::filesystem;
using library::FileRef;
constexpr std::uint64_t kMiB = 1024 * 1024;

struct DiskSpaceTest : testing::UpdateFixture {
    fs::path disk;

    void SetUp() override {
        UpdateFixture::SetUp();
        if (::geteuid() != 0) {
            GTEST_SKIP() << "mounting a tmpfs takes root";
        }
    }
    void TearDown() override {
        if (!disk.empty()) {
            ::umount2(disk.c_str(), MNT_DETACH);
        }
    }
    // Puts the library on a fresh tmpfs of `size` bytes.
    void mount_disk(std::uint64_t size) {
        disk = dir / "disk";
        fs::create_directories(disk);
        std::string options = "size=" + std::to_string(size);
        ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, options.c_str()), 0);
        auto opened = library::Library::open(disk / "lib");
        ASSERT_TRUE(opened);
        library = *opened;
    }
    std::uint64_t available() { return fs::space(disk).available; }
};

TEST_F(DiskSpaceTest, ABuildThatCannotFitIsRefusedBeforeItsFirstByte) {
    mount_disk(8 * kMiB);
    FileRef game = site.add_file("bin/game", std::string(40 * kMiB, 'g'));
    site.publish(site.manifest("1.0", {game}));
    std::uint64_t free = available();

    auto result = update();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UpdateError::Kind::NoSpace);
    // 40 MiB of the build and 16 of margin.
    EXPECT_EQ(result.error().message(), "в " + library.root.string() +
                                            " не хватает места: нужно 56 МБ, свободно " +
                                            std::to_string(free / kMiB) + " МБ");
    EXPECT_EQ(site.server().requests(site.file_path(game.sha256)), 0);
    EXPECT_EQ(progress.received.load(), 0u);
}

// Each of many small files takes a whole unit of the disk, which their lengths alone would
// never show.
TEST_F(DiskSpaceTest, ManySmallFilesAreCountedInWholeUnits) {
    mount_disk(20 * kMiB);
    const std::uint64_t unit = *platform::allocation_unit(disk);
    std::vector<FileRef> files;
    for (int i = 0; i < 6000; ++i) {
        std::string content(200, 'x');
        content.replace(0, std::to_string(i).size(), std::to_string(i));
        files.push_back(site.add_file("data/" + std::to_string(i), content));
    }
    site.publish(site.manifest("1.0", files));
    std::uint64_t free = available();

    auto result = update();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UpdateError::Kind::NoSpace);
    const std::uint64_t needed = kSpaceMargin + 6000 * ((200 + unit - 1) / unit * unit);
    EXPECT_EQ(result.error().message(), "в " + library.root.string() + " не хватает места: нужно " +
                                            std::to_string((needed + kMiB - 1) / kMiB) +
                                            " МБ, свободно " + std::to_string(free / kMiB) + " МБ");
    EXPECT_EQ(progress.received.load(), 0u);
}

TEST_F(DiskSpaceTest, ADiskFilledMeanwhileIsNamedAndLeavesTheStoreSound) {
    mount_disk(64 * kMiB);
    FileRef small = site.add_file("bin/small", std::string(100000, 's'));
    FileRef big = site.add_file("data/big", std::string(30 * kMiB, 'b'));
    site.server().throttle(site.file_path(big.sha256), std::string(30 * kMiB, 'b'), 8 * kMiB);
    site.publish(site.manifest("1.0", {small, big}));

    auto running = std::async(std::launch::async, [&] { return update(); });
    // Another program fills the disk while the big file arrives.
    ASSERT_TRUE(tessovar::testing::eventually([&] { return progress.done.load() > 2 * kMiB; }));
    {
        std::ofstream filler(disk / "filler", std::ios::binary);
        std::string block(4096, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) &&
               filler.flush()) {
        }
    }
    auto result = running.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UpdateError::Kind::DiskFull);
    EXPECT_EQ(result.error().message(), "в " + library.root.string() + " кончилось место на диске");
    EXPECT_TRUE(fs::is_empty(library.root / "staging"));
    // What was stored is whole and proven; what was not is nowhere.
    EXPECT_TRUE(library::has_object(library.root, small.sha256, small.size));
    auto hashed = library::hash_file(*library::object_path(library.root, small.sha256));
    ASSERT_TRUE(hashed);
    EXPECT_EQ(hashed->sha256, small.sha256);
    EXPECT_FALSE(library::has_object(library.root, big.sha256));

    // With the room back, the next run fetches the rest and installs.
    fs::remove(disk / "filler");
    site.server().serve(site.file_path(big.sha256), std::string(30 * kMiB, 'b'));
    auto again = update();
    ASSERT_TRUE(again) << again.error().message();
}

// A full disk also takes back the parts earlier runs left of files this run has not started
// yet: sixteen files in flight hold every place while the disk fills.
TEST_F(DiskSpaceTest, AFullDiskTakesBackThePartsOfFilesNotStartedYet) {
    mount_disk(64 * kMiB);
    const std::string content(30 * kMiB, 'b');
    FileRef big = site.add_file("data/big", content);
    site.server().throttle(site.file_path(big.sha256), content, 8 * kMiB);
    std::vector<FileRef> files = {big};
    for (int i = 0; i < 15; ++i) {
        files.push_back(
            site.add_file("data/held" + std::to_string(i), "held " + std::to_string(i)));
        site.server().hold(site.file_path(files.back().sha256));
    }
    const std::string later_content(3 * kMiB, 'l');
    FileRef later = site.add_file("data/later", later_content);
    files.push_back(later);
    site.publish(site.manifest("1.0", files));
    const fs::path part = library::staging_path(library.root, later.sha256 + ".part");
    tessovar::testing::write_text(part, later_content.substr(0, 2 * kMiB));

    auto running = std::async(std::launch::async, [&] { return update(); });
    // The part taken up counts as done: the big file is well under way past it.
    ASSERT_TRUE(tessovar::testing::eventually([&] { return progress.done.load() > 4 * kMiB; }));
    {
        std::ofstream filler(disk / "filler", std::ios::binary);
        std::string block(4096, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) &&
               filler.flush()) {
        }
    }
    auto result = running.get();
    for (std::size_t i = 1; i < files.size() - 1; ++i) {
        site.server().release(site.file_path(files[i].sha256));
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UpdateError::Kind::DiskFull);
    EXPECT_FALSE(fs::exists(part));
    EXPECT_TRUE(fs::is_empty(library.root / "staging"));
}

}  // namespace
}  // namespace tessovar::update
