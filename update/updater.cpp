#include "update/updater.hpp"

#include <fmt/format.h>

#include <thread>

#include "platform/try.hpp"
#include "platform/unicode.hpp"
#include "update/retry.hpp"

namespace tessovar::update {

namespace {

HttpClient client_of(const Updater& updater, HttpOptions options, const RetryPolicy& retry) {
    options.ca_file = updater.ca_file;
    options.retry = retry;
    return HttpClient(std::move(options));
}

// A status that says the signature is not there to be had (404, 410 or another refusal of the
// request) reads as an unsigned manifest. A server that stayed busy or broken through every
// repeat (408, 429, 5xx) says nothing about the signature: it is reported as itself, since a
// security message must not blame a busy server, and the check is not run a second time.
bool refuses_signature(std::uint16_t status) {
    return status >= 400 && status < 500 && status != 408 && status != 429;
}

}  // namespace

std::string Updater::manifest_address() const {
    return fmt::format("{}/{}/{}/manifest.json", base, app, library::channel_name(channel));
}

std::string Updater::signature_address() const {
    return manifest_address() + ".sig";
}

std::string Updater::file_address(std::string_view sha256) const {
    return fmt::format("{}/{}/files/{}", base, app, sha256);
}

Updater new_updater(std::string_view feed, std::string_view app, library::Channel channel,
                    std::vector<PublicKey> keys) {
    std::string_view base = unicode::trim(feed);
    while (base.ends_with('/')) {
        base.remove_suffix(1);
    }
    return Updater{.base = std::string(base),
                   .app = std::string(app),
                   .channel = channel,
                   .keys = std::move(keys),
                   .ca_file = std::nullopt,
                   .check_retry = RetryPolicy::checks(),
                   .download_retry = RetryPolicy::downloads()};
}

HttpClient check_client(const Updater& updater) {
    return client_of(updater, check_options(updater.base), updater.check_retry);
}

HttpClient download_client(const Updater& updater) {
    return client_of(updater, download_options(updater.base), updater.download_retry);
}

std::expected<std::string, UpdateError> fetch_limited(const HttpClient& client,
                                                      const std::string& address,
                                                      std::size_t limit) {
    Retries retries(client.options().retry);
    for (;;) {
        std::string body;
        bool too_large = false;
        auto fetched = client.get(address, [&](std::string_view piece) {
            // Take at most one byte past the limit: enough to know it was exceeded.
            std::size_t room = limit + 1 - body.size();
            body.append(piece.substr(0, room));
            if (body.size() > limit) {
                too_large = true;
                return false;
            }
            return true;
        });
        if (too_large) {
            return std::unexpected(UpdateError::too_large(address));
        }
        if (fetched) {
            return body;
        }
        // A small body is asked for whole again: nothing of it counts as progress.
        auto wait = retries.after(fetched.error(), false);
        if (!wait) {
            return std::unexpected(UpdateError::from_http(address, fetched.error()));
        }
        std::this_thread::sleep_for(*wait);
    }
}

std::expected<Manifest, UpdateError> fetch_verified_manifest(const Updater& updater,
                                                             const HttpClient& client) {
    TESSOVAR_TRY_ASSIGN(auto manifest,
                        fetch_limited(client, updater.manifest_address(), kManifestLimit));
    auto signature = fetch_limited(client, updater.signature_address(), kSignatureLimit);
    if (!signature) {
        if (signature.error().kind == UpdateError::Kind::HttpStatus &&
            refuses_signature(signature.error().status)) {
            return std::unexpected(UpdateError::bad_signature());
        }
        return std::unexpected(signature.error());
    }
    TESSOVAR_TRY(verify_manifest_signature(updater.keys, manifest, *signature));
    auto parsed = parse_manifest(manifest);
    if (!parsed) {
        return std::unexpected(UpdateError::bad_manifest(parsed.error()));
    }
    return std::move(*parsed);
}

std::expected<Manifest, UpdateError> fetch_checked_manifest(const Updater& updater) {
    if (updater.keys.empty()) {
        return std::unexpected(UpdateError::no_keys());
    }
    HttpClient client = check_client(updater);
    auto manifest = fetch_verified_manifest(updater, client);
    // The manifest and its signature may have been replaced between the two requests.
    if (!manifest && manifest.error().kind == UpdateError::Kind::BadSignature) {
        manifest = fetch_verified_manifest(updater, client);
    }
    return manifest;
}

std::expected<UpdateCheck, UpdateError> check_for_update(const Updater& updater,
                                                         const std::filesystem::path& library_root,
                                                         const RunningLauncher& running) {
    TESSOVAR_TRY_ASSIGN(auto manifest, fetch_checked_manifest(updater));
    return assess_update(manifest, updater.app, updater.channel, library_root, running);
}

}  // namespace tessovar::update
