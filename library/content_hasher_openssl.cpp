// SHA-256 through OpenSSL's libcrypto, which uses the processor's SHA instructions.
#include <openssl/evp.h>

#include <array>
#include <cstdlib>

#include "library/hex.hpp"
#include "library/store.hpp"

namespace tessovar::library {

// The digest context is freed with EVP_MD_CTX_free when the state goes; count is the number of
// bytes passed to update so far.
struct ContentHasher::State {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free};
    std::uint64_t count = 0;
};

ContentHasher::ContentHasher() : state_(std::make_unique<State>()) {
    // Only allocation can fail here, and then nothing else would work either.
    if (!state_->context || EVP_DigestInit_ex(state_->context.get(), EVP_sha256(), nullptr) != 1) {
        std::abort();
    }
}

ContentHasher::~ContentHasher() = default;
// A moved-from hasher holds no state, so it must not be updated or finished afterwards.
ContentHasher::ContentHasher(ContentHasher&&) noexcept = default;
ContentHasher& ContentHasher::operator=(ContentHasher&&) noexcept = default;

void ContentHasher::update(const char* bytes, std::size_t size) {
    EVP_DigestUpdate(state_->context.get(), bytes, size);
    state_->count += size;
}

// SHA-256 yields 32 bytes, so the id's text is 64 lowercase hex characters, the form valid_sha256
// accepts, paired with the total byte count.
ContentId ContentHasher::finish() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(state_->context.get(), digest.data(), &length);
    return {to_hex(digest.data(), length), state_->count};
}

}  // namespace tessovar::library
