// SHA-256 through Windows' own cryptography (CNG), which uses the processor's SHA instructions
// where it has them.
#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "library/hex.hpp"
#include "library/store.hpp"

namespace tessovar::library {

namespace {

// The algorithm provider is opened once per process and shared by every hasher; each hasher
// keeps its own hash object.
BCRYPT_ALG_HANDLE sha256_provider() {
    static const BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE opened = nullptr;
        if (!BCRYPT_SUCCESS(
                ::BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
            return BCRYPT_ALG_HANDLE{nullptr};
        }
        return opened;
    }();
    return provider;
}

constexpr std::size_t kDigestSize = 32;

// One call never takes more than a ULONG's worth of bytes.
constexpr std::size_t kMaxPiece = 1U << 30;

}  // namespace

struct ContentHasher::State {
    BCRYPT_HASH_HANDLE hash = nullptr;
    std::uint64_t count = 0;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (hash != nullptr) {
            ::BCryptDestroyHash(hash);
        }
    }
};

ContentHasher::ContentHasher() : state_(std::make_unique<State>()) {
    // Windows 10 keeps the hash object itself (null buffer). Only a broken system can fail
    // here, and then nothing else would work either.
    BCRYPT_ALG_HANDLE provider = sha256_provider();
    if (provider == nullptr ||
        !BCRYPT_SUCCESS(::BCryptCreateHash(provider, &state_->hash, nullptr, 0, nullptr, 0, 0))) {
        std::abort();
    }
}

ContentHasher::~ContentHasher() = default;
ContentHasher::ContentHasher(ContentHasher&&) noexcept = default;
ContentHasher& ContentHasher::operator=(ContentHasher&&) noexcept = default;

void ContentHasher::update(const char* bytes, std::size_t size) {
    state_->count += size;
    while (size > 0) {
        std::size_t piece = std::min(size, kMaxPiece);
        ::BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes)),
                         static_cast<ULONG>(piece), 0);
        bytes += piece;
        size -= piece;
    }
}

ContentId ContentHasher::finish() {
    std::array<unsigned char, kDigestSize> digest{};
    ::BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
    return {to_hex(digest.data(), digest.size()), state_->count};
}

}  // namespace tessovar::library
