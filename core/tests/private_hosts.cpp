#include "core/tests/private_hosts.hpp"

#ifndef _WIN32
#include <sched.h>
#include <sys/mount.h>
#endif

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "platform/environment.hpp"
#include "platform/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::core::testing {

namespace {

constexpr int kNoPrivateMounts = 10;

}  // namespace

std::vector<std::string> hosts_addresses(std::string_view hosts_text, std::string_view name) {
    std::vector<std::string> out;
    std::istringstream lines{std::string(hosts_text)};
    for (std::string line; std::getline(lines, line);) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string address;
        words >> address;
        for (std::string word; words >> word;) {
            if (word == name) {
                out.push_back(address);
            }
        }
    }
    return out;
}

std::string system_hosts_text() {
#ifdef _WIN32
    std::filesystem::path file =
        platform::utf8_path(platform::env("SystemRoot").value_or("C:\\Windows")) / "System32" /
        "drivers" / "etc" / "hosts";
#else
    std::filesystem::path file = "/etc/hosts";
#endif
    std::error_code error;
    return std::filesystem::exists(file, error) ? tessovar::testing::read_text(file) : "";
}

#ifdef _WIN32
std::optional<std::string> with_private_hosts(std::string_view,
                                              const std::function<std::string()>&) {
    return std::nullopt;
}
#else
std::optional<std::string> with_private_hosts(std::string_view hosts_text,
                                              const std::function<std::string()>& work) {
    tessovar::testing::TempDir dir;
    std::string hosts = (dir / "hosts").string();
    tessovar::testing::write_text(hosts, hosts_text);
    tessovar::testing::ChildResult result = tessovar::testing::in_child(
        [&hosts] {
            // Mounts must stop propagating before the bind, or the host's /etc/hosts would change
            // for everyone.
            bool private_hosts =
                ::unshare(CLONE_NEWNS) == 0 &&
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                ::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
            return private_hosts ? 0 : kNoPrivateMounts;
        },
        work);
    if (result.status == kNoPrivateMounts) {
        return std::nullopt;
    }
    if (result.status != 0) {
        throw std::runtime_error("child with private hosts failed");
    }
    return result.text;
}

#endif

}  // namespace tessovar::core::testing
