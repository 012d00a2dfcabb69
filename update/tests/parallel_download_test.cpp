// Several files of a build in flight at once, against a real HTTPS server: what a run reports
// and leaves behind must not depend on the order in which the transfers happen to end.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include "library/library.hpp"
#include "library/store.hpp"
#include "library/versions.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/nginx.hpp"
#include "tests/support/temp_dir.hpp"
#include "update/download.hpp"
#include "update/product.hpp"
#include "update/tests/test_site.hpp"
#include "update/tests/update_fixture.hpp"

namespace tessovar::update {
namespace {

using namespace std::chrono_literals;
using library::FileRef;
using tessovar::testing::TempDir;
using testing::TestSite;
namespace fs = std::filesystem;

struct ParallelDownloadTest : testing::UpdateFixture {
    bool stored(const FileRef& entry) { return library::has_object(library.root, entry.sha256); }
};

using tessovar::testing::eventually;

// How a file's download goes wrong, and the text that failure has.
struct Fault {
    const char* name;
    std::function<void(TestSite&, const FileRef&, const std::string& content)> arrange;
    std::function<std::string(const FileRef&, const std::string& address)> text;
};

const Fault kMissing{
    "a 404",
    [](TestSite& site, const FileRef& f, const std::string&) {
        site.server().status(site.file_path(f.sha256), 404);
    },
    [](const FileRef&, const std::string& address) { return address + ": сервер ответил 404"; }};
const Fault kLonger{"one byte more",
                    [](TestSite& site, const FileRef& f, const std::string& content) {
                        site.server().serve(site.file_path(f.sha256), content + "!");
                    },
                    [](const FileRef& f, const std::string&) {
                        return "файл " + f.path + " испорчен: " + std::to_string(f.size + 1) +
                               " байт вместо " + std::to_string(f.size);
                    }};
const Fault kForged{"other content",
                    [](TestSite& site, const FileRef& f, const std::string& content) {
                        site.server().serve(site.file_path(f.sha256),
                                            std::string(content.size(), '?'));
                    },
                    [](const FileRef& f, const std::string&) {
                        return "файл " + f.path + " испорчен: хэш не сошёлся";
                    }};

// The earlier file of the manifest is held back until the later one has been asked for, so the
// later failure usually arrives first; the report names the earlier one all the same.
TEST_F(ParallelDownloadTest, OfTwoFailingFilesTheEarlierInTheManifestIsReported) {
    const std::pair<const Fault*, const Fault*> cases[] = {
        {&kMissing, &kForged}, {&kForged, &kLonger}, {&kLonger, &kMissing}, {&kForged, &kForged}};
    int round = 0;
    for (const auto& [earlier_fault, later_fault] : cases) {
        SCOPED_TRACE(std::string(earlier_fault->name) + " before " + later_fault->name);
        const std::string tag = std::to_string(round++);
        std::vector<FileRef> files;
        std::vector<std::string> contents;
        for (int i = 0; i < 6; ++i) {
            contents.push_back("file " + std::to_string(i) + " of round " + tag);
            files.push_back(site.add_file("data/" + std::to_string(i), contents.back()));
        }
        const FileRef& earlier = files[1];
        const FileRef& later = files[4];
        earlier_fault->arrange(site, earlier, contents[1]);
        later_fault->arrange(site, later, contents[4]);
        site.server().hold(site.file_path(earlier.sha256));
        site.publish(site.manifest("1." + tag, files));

        auto running = std::async(std::launch::async, [&] { return update(); });
        bool asked = eventually(
            [&] { return site.server().requests(site.file_path(later.sha256)) > 0; }, 60s);
        site.server().release(site.file_path(earlier.sha256));
        ASSERT_TRUE(asked) << "the later file was never asked for";
        auto result = running.get();

        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), earlier_fault->text(earlier, file_address(earlier)));
        EXPECT_TRUE(stored(files[0]));
        EXPECT_FALSE(stored(earlier));
        EXPECT_FALSE(stored(later));
        EXPECT_TRUE(library::list_versions(library.root)->versions.empty());
        EXPECT_TRUE(fs::is_empty(library.root / "staging"));
    }
}

// A file fails while a later one is halfway through its body and an earlier one is stored: the
// later transfer is stopped and its staging file removed, the stored file stays, and no version
// appears.
TEST_F(ParallelDownloadTest, AFailureStopsTheOthersAndLeavesNoStagingFileNorVersion) {
    const std::string big(300000, 'b');
    FileRef done = site.add_file("bin/game", "the game");
    FileRef failing = site.add_file("data/missing", "missing");
    FileRef halfway = site.add_file("data/big", big);
    site.server().status(site.file_path(failing.sha256), 404);
    site.server().hold(site.file_path(failing.sha256));
    site.server().stall_after(site.file_path(halfway.sha256), big, 100000, 10min);
    site.publish(site.manifest("1.0", {done, failing, halfway}));

    auto running = std::async(std::launch::async, [&] { return update(); });
    const fs::path part = library.root / "staging" / (halfway.sha256 + ".part");
    bool under_way = eventually(
        [&] {
            std::error_code error;
            return stored(done) && fs::file_size(part, error) > 0 && !error;
        },
        60s);
    site.server().release(site.file_path(failing.sha256));
    ASSERT_TRUE(under_way) << "the first file was never stored or the big one never begun";
    auto result = running.get();

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), file_address(failing) + ": сервер ответил 404");
    EXPECT_TRUE(stored(done));
    EXPECT_FALSE(stored(halfway));
    EXPECT_TRUE(fs::is_empty(library.root / "staging"));
    EXPECT_TRUE(library::list_versions(library.root)->versions.empty());
    EXPECT_TRUE(!fs::exists(library.root / "runtime") || fs::is_empty(library.root / "runtime"));
}

// Many files of every size around the 64 KiB buffer, then a launcher build: read from another
// thread the way the screen reads them, the counters never run backwards and `done` never
// passes `total`; at the end both hold every byte.
TEST_F(ParallelDownloadTest, ProgressNeverRunsBackwardsOrPastTheTotal) {
    const std::size_t sizes[] = {0, 1, 1000, 65535, 65536, 65537, 131072, 250000, 700000};
    std::vector<FileRef> files;
    std::uint64_t bytes = 0;
    for (int i = 0; i < 40; ++i) {
        std::size_t size = sizes[static_cast<std::size_t>(i) % std::size(sizes)];
        std::string content(size, static_cast<char>('a' + i % 26));
        content += std::to_string(i);
        files.push_back(site.add_file("data/" + std::to_string(i), content));
        bytes += content.size();
    }
    Manifest m = site.manifest("1.0", files);
    FileRef launcher = site.add_file("tessovar-launcher", std::string(300000, 'L'));
    m.platforms.begin()->second.launcher = LauncherBuild{"0.2.0", launcher};
    site.publish(m);
    tessovar::testing::write_text(dir / "bin" / "tessovar-launcher", "old launcher");

    std::atomic<bool> finished{false};
    std::vector<std::string> broken;
    std::thread reader([&] {
        std::uint64_t last_done = 0;
        std::uint64_t last_total = 0;
        while (!finished.load()) {
            // `done` first: a `total` read after it can only be larger than the one it met.
            std::uint64_t done = progress.done.load();
            std::uint64_t total = progress.total.load();
            if (done < last_done || total < last_total || done > total) {
                broken.push_back(std::to_string(done) + " of " + std::to_string(total) + " after " +
                                 std::to_string(last_done) + " of " + std::to_string(last_total));
            }
            last_done = done;
            last_total = total;
        }
    });
    auto result = update(dir / "bin" / "tessovar-launcher");
    finished.store(true);
    reader.join();

    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(*result, (InstallResult{.version = "1.0", .launcher_version = "0.2.0"}));
    EXPECT_TRUE(broken.empty()) << broken.front();
    EXPECT_EQ(progress.total.load(), bytes + launcher.size);
    EXPECT_EQ(progress.done.load(), progress.total.load());
}

// The same build from nginx as a static site, once over HTTP/1.1 connections and once as
// HTTP/2 streams of one connection: every file arrives once, whole, and the version installs.
TEST_F(ParallelDownloadTest, ABuildFromNginxOverEitherProtocol) {
    using tessovar::testing::write_text;
    const fs::path site_root = dir / "site";
    std::vector<FileRef> files;
    for (int i = 0; i < 40; ++i) {
        std::string content(static_cast<std::size_t>(i) * 7919, static_cast<char>('A' + i % 26));
        FileRef entry{"data/" + std::to_string(i), content.size(), {}};
        library::ContentHasher hasher;
        hasher.update(content.data(), content.size());
        entry.sha256 = hasher.finish().sha256;
        write_text(site_root / "tessovar" / "files" / entry.sha256, content);
        files.push_back(entry);
    }
    const std::string manifest = manifest_json(site.manifest("1.0", files));
    write_text(site_root / "tessovar" / "stable" / "manifest.json", manifest);
    write_text(site_root / "tessovar" / "stable" / "manifest.json.sig",
               site.signer().sign(manifest));
    fs::create_directories(dir / "tls");
    const auto certificates = tessovar::testing::make_test_certificates(dir / "tls");

    for (bool http2 : {false, true}) {
        SCOPED_TRACE(http2 ? "HTTP/2" : "HTTP/1.1");
        auto opened = library::Library::open(dir / (http2 ? "lib2" : "lib1"));
        ASSERT_TRUE(opened);
        tessovar::testing::NginxServer nginx(site_root, certificates, http2);
        Updater updater = new_updater(nginx.base_url(), kProductWord, library::Channel::Stable,
                                      {site.signer().key()});
        updater.ca_file = certificates.ca_cert;
        auto check = check_for_update(updater, opened->root, RunningLauncher{"0.1.3", {}});
        ASSERT_TRUE(check) << check.error().message();
        Progress counters;
        auto result = install_update(updater, *opened, *check, std::nullopt, counters);
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(result->version, "1.0");
        EXPECT_EQ(counters.done.load(), counters.total.load());

        const std::string log = nginx.access_log();
        const std::string protocol = http2 ? " HTTP/2.0\"" : " HTTP/1.1\"";
        for (const FileRef& entry : files) {
            const std::string request = "GET /tessovar/files/" + entry.sha256 + protocol;
            std::size_t first = log.find(request);
            EXPECT_NE(first, std::string::npos) << entry.path;
            EXPECT_EQ(log.find(request, first + 1), std::string::npos) << entry.path;
            EXPECT_EQ(
                tessovar::testing::read_text(opened->root / "runtime" / "1.0" / entry.path).size(),
                entry.size);
        }
    }
}

// A host that serves each client four requests at once and answers the others 503, with every
// file slow enough that four are always in flight: the download asks for fewer at once instead
// of spending the turned-away files' attempts, and the build installs.
TEST_F(ParallelDownloadTest, AHostThatServesFourAtOnceGetsTheBuildAcrossAnyway) {
    using tessovar::testing::write_text;
    const fs::path site_root = dir / "site";
    std::vector<FileRef> files;
    for (int i = 0; i < 24; ++i) {
        std::string content(96 * 1024, static_cast<char>('a' + i));
        FileRef entry{"data/" + std::to_string(i), content.size(), {}};
        library::ContentHasher hasher;
        hasher.update(content.data(), content.size());
        entry.sha256 = hasher.finish().sha256;
        write_text(site_root / "tessovar" / "files" / entry.sha256, content);
        files.push_back(entry);
    }
    const std::string manifest = manifest_json(site.manifest("1.0", files));
    write_text(site_root / "tessovar" / "stable" / "manifest.json", manifest);
    write_text(site_root / "tessovar" / "stable" / "manifest.json.sig",
               site.signer().sign(manifest));
    fs::create_directories(dir / "tls");
    const auto certificates = tessovar::testing::make_test_certificates(dir / "tls");
    // Each file takes a second and a half.
    tessovar::testing::NginxServer nginx(site_root, certificates, false,
                                         {.requests_per_client = 4, .bytes_per_second = 64 * 1024});

    Updater updater = new_updater(nginx.base_url(), kProductWord, library::Channel::Stable,
                                  {site.signer().key()});
    updater.ca_file = certificates.ca_cert;
    // Repeats that are spent long before a file in flight is done.
    updater.download_retry = testing::quick_retries();
    auto check = check_for_update(updater, library.root, RunningLauncher{"0.1.3", {}});
    ASSERT_TRUE(check) << check.error().message();
    auto result = install_update(updater, library, *check, std::nullopt, progress);
    ASSERT_TRUE(result) << result.error().message() << "\n" << nginx.access_log();
    EXPECT_EQ(result->version, "1.0");
    EXPECT_EQ(progress.done.load(), progress.total.load());

    // The limit bit, and every file came whole once.
    const std::string log = nginx.access_log();
    EXPECT_NE(log.find("\" 503 "), std::string::npos) << log;
    for (const FileRef& entry : files) {
        const std::string served = "GET /tessovar/files/" + entry.sha256 + " HTTP/1.1\" 200 ";
        std::size_t first = log.find(served);
        EXPECT_NE(first, std::string::npos) << entry.path;
        EXPECT_EQ(log.find(served, first + 1), std::string::npos) << entry.path;
    }
}

}  // namespace
}  // namespace tessovar::update
