#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/channel.hpp"
#include "update/error.hpp"
#include "update/http.hpp"
#include "update/keys.hpp"
#include "update/manifest.hpp"

namespace tessovar::update {

// Everything one check or installation needs to know about where updates come from.
struct Updater {
    std::string base;  // the update-server address, trimmed, without trailing "/"
    std::string app;
    library::Channel channel = library::Channel::Stable;
    std::vector<PublicKey> keys;
    // Certificates to trust instead of the system's (the maker's tools and tests).
    std::optional<std::filesystem::path> ca_file;
    // How the requests of a check and of a download are asked again after a failure that
    // may pass.
    RetryPolicy check_retry = RetryPolicy::checks();
    RetryPolicy download_retry = RetryPolicy::downloads();

    std::string manifest_address() const;
    std::string signature_address() const;
    std::string file_address(std::string_view sha256) const;
};

inline constexpr std::size_t kManifestLimit = 1048576;
inline constexpr std::size_t kSignatureLimit = 4096;

Updater new_updater(std::string_view feed, std::string_view app, library::Channel channel,
                    std::vector<PublicKey> keys);

// The clients of an updater, https-only when its base is and trusting its certificates: one
// with the check limits, one with the download limits.
HttpClient check_client(const Updater& updater);
HttpClient download_client(const Updater& updater);

// GETs an address and returns its body, refusing more than `limit` bytes; a failure that may
// pass is asked again under the client's policy.
[[nodiscard]] std::expected<std::string, UpdateError> fetch_limited(const HttpClient& client,
                                                                    const std::string& address,
                                                                    std::size_t limit);

// Fetches the channel's manifest and its signature and accepts the manifest only when a
// built-in key signed exactly its bytes.
[[nodiscard]] std::expected<Manifest, UpdateError> fetch_verified_manifest(
    const Updater& updater, const HttpClient& client);

// The manifest a check works from: fetched over a check client, verified, and fetched once
// more when the signature was replaced between the two requests.
[[nodiscard]] std::expected<Manifest, UpdateError> fetch_checked_manifest(const Updater& updater);

// The whole check: a verified manifest, matched to this launcher and the library.
[[nodiscard]] std::expected<UpdateCheck, UpdateError> check_for_update(
    const Updater& updater, const std::filesystem::path& library_root,
    const RunningLauncher& running);

}  // namespace tessovar::update
