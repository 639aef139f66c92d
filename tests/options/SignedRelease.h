#pragma once
// A test vendor: an Ed25519 key pair that signs release manifests for the update tests.
#include "options/ReleaseManifest.h"

#include <ctime>
#include <gtest/gtest.h>
#include <sodium.h>
#include <string>
#include <utility>
#include <vector>

namespace clipmoth::test {

class TestVendor {
public:
    TestVendor() {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(m_pk, m_sk);
    }
    std::string publicKey() const { return std::string(reinterpret_cast<const char*>(m_pk), sizeof m_pk); }
    std::string secretKey() const { return std::string(reinterpret_cast<const char*>(m_sk), sizeof m_sk); }

    // The manifest line of `content` placed at `path`.
    static options::ReleaseFile Line(const std::string& path, const std::string& content, unsigned mode = 0644) {
        options::ReleaseFile f;
        f.path = path;
        f.size = static_cast<int64_t>(content.size());
        f.sha256.assign(crypto_hash_sha256_BYTES, '\0');
        crypto_hash_sha256(reinterpret_cast<unsigned char*>(f.sha256.data()),
                           reinterpret_cast<const unsigned char*>(content.data()), content.size());
        f.mode = mode;
        return f;
    }

    // A signed manifest of `files` for `version`, valid for `validFor` seconds from now.
    std::string sign(const std::string& version, std::vector<options::ReleaseFile> files,
                     int64_t validFor = 3600) const {
        options::Release r;
        r.versionText = version;
        r.expires = static_cast<int64_t>(std::time(nullptr)) + validFor;
        r.files = std::move(files);
        return options::SignRelease(options::FormatReleaseBody(r), secretKey());
    }

private:
    unsigned char m_pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char m_sk[crypto_sign_SECRETKEYBYTES];
};

} // namespace clipmoth::test
