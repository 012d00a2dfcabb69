// The real `tessovar-tool update` killed part way through a build, then run again: the second
// run goes on from what the first left on the disk (stored files and partly received ones) and
// asks the server only for the bytes still missing.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "library/file_ops.hpp"
#include "library/library.hpp"
#include "library/store.hpp"
#include "library/versions.hpp"
#include "tests/support/child.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/temp_dir.hpp"
#include "tools/tool/tests/run_tool.hpp"
#include "update/keys.hpp"
#include "update/tests/test_site.hpp"

namespace tessovar {
namespace {

namespace fs = std::filesystem;
using library::FileRef;
using tool::testing::quoted;

std::string noise(std::mt19937_64& random, std::size_t size) {
    std::string out(size, '\0');
    for (char& c : out) {
        c = static_cast<char>(random());
    }
    return out;
}

TEST(ResumeAfterKill, TheNextRunFetchesOnlyWhatWasMissing) {
    update::testing::TestSite site;
    testing::TempDir dir;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 random(seed);

    // Eight files of 1 MiB, each served at 1 MiB/s: the build takes about a second.
    std::vector<FileRef> files;
    std::uint64_t total = 0;
    for (int i = 0; i < 8; ++i) {
        std::string content = noise(random, 1024 * 1024);
        FileRef file = site.add_file("data/pack" + std::to_string(i), content);
        site.server().throttle(site.file_path(file.sha256), content, 1024 * 1024);
        files.push_back(file);
        total += file.size;
    }
    site.publish(site.manifest("1.0", files));
    update::PublicKey key = site.signer().key();
    testing::write_text(dir / "keys.txt", update::to_hex(key.data(), key.size()) + "\n");
    const fs::path root = dir / "library";
    std::vector<std::string> arguments = {"update",
                                          "--feed",
                                          site.server().base_url(),
                                          "--root",
                                          root.string(),
                                          "--keys",
                                          (dir / "keys.txt").string(),
                                          "--ca",
                                          site.updater().ca_file->string()};
    auto sent = [&] {
        std::uint64_t sum = 0;
        for (const FileRef& file : files) {
            sum += site.server().bytes_sent(site.file_path(file.sha256));
        }
        return sum;
    };

    // Killed somewhere between a fifth and four fifths of the way.
    const std::uint64_t kill_at = total / 5 + random() % (total * 3 / 5);
    {
        testing::Child first({.program = tool::testing::tool_program(), .args = arguments});
        ASSERT_TRUE(testing::eventually([&] { return sent() >= kill_at; }));
        first.kill();
    }
    std::uint64_t held = 0;
    for (const FileRef& file : files) {
        if (library::has_object(root, file.sha256, file.size)) {
            held += file.size;
            continue;
        }
        std::error_code none;
        std::uint64_t part =
            fs::file_size(library::staging_path(root, file.sha256 + ".part"), none);
        held += none ? 0 : part;
    }
    ASSERT_GT(held, 0u);
    ASSERT_LT(held, total);

    // The server's threads for the killed run may still hand a slice or two to sockets whose
    // reader is gone: the count is taken once it stands still.
    std::uint64_t before = sent();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (sent() == before) {
            break;
        }
        before = sent();
    }
    testing::Child second({.program = tool::testing::tool_program(), .args = arguments});
    EXPECT_EQ(second.wait().status, 0);
    EXPECT_TRUE(library::entry_exists(library::version_file(root, "1.0")));
    EXPECT_TRUE(testing::eventually([&] { return sent() - before == total - held; }))
        << "asked for " << sent() - before << " bytes, missing were " << total - held;
}

}  // namespace
}  // namespace tessovar
