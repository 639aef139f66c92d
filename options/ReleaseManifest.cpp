/*
 * Builds, signs and reads the text that describes a release, and hashes file bytes for comparison
 * with it. FormatReleaseBody writes the lines and SignRelease appends the signature. ReadRelease
 * goes the other way: it verifies the signature over the raw bytes before it parses a line, then
 * returns a Release or the first refusal. CheckReleaseFresh is a separate step for the caller to
 * take afterwards, since ReadRelease compares neither the expiry with the clock nor the version
 * with the installed one. Sha256Stream does the hashing, both for DigestFd and for callers that
 * receive their bytes in blocks.
 */
#include "options/ReleaseManifest.h"

#include "options/Signature.h"
#include "options/UpdateManifest.h"
#include "options/UpdateRules.h"
#include "platform/BeneathPath.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sodium.h>
#include <unistd.h>

namespace clipmoth::options {
namespace {

// sodium_init returns 1 when the library was already set up, so just a negative result counts as
// failure.
void sodiumInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) std::abort(); // no usable random source: nothing here can work
    });
}

// The class holds the hash state as plain bytes, so its header needs no libsodium include; the
// static_assert in the constructor checks that the real state fits.
crypto_hash_sha256_state* state(unsigned char* raw) {
    return reinterpret_cast<crypto_hash_sha256_state*>(raw);
}

Error refused(const std::string& detail) {
    return makeError("Downloading error! Please try again later.", "release manifest: " + detail);
}

// Accepts digits alone, without sign or blanks. Nineteen decimal digits can still exceed int64_t,
// as 9999999999999999999 does; strtoll then returns the largest value, which for a file size is
// above the limit in ReadRelease.
bool parseInt(std::string_view text, int base, int64_t& out) {
    if (text.empty() || text.size() > 19) return false;
    for (char c : text)
        if (c < '0' || c > (base == 8 ? '7' : '9')) return false;
    out = std::strtoll(std::string(text).c_str(), nullptr, base);
    return true;
}

// The update's own files in the program folder, which no release may name.
bool isUpdateFile(const std::string& path) {
    // The four names are compared with the whole path, while the suffixes match at any depth:
    // Data/a.part is refused too.
    return path == kHandOverFile || path == kReleaseFile || path == kJournalFile || path == kFailureFile ||
           path.ends_with(".part") || path.ends_with(".new") || path.ends_with(".old");
}

} // namespace

Sha256Stream::Sha256Stream() {
    static_assert(sizeof(crypto_hash_sha256_state) <= sizeof m_state);
    crypto_hash_sha256_init(state(m_state));
}

void Sha256Stream::add(const char* data, size_t size) {
    crypto_hash_sha256_update(state(m_state), reinterpret_cast<const unsigned char*>(data), size);
}

// Finalising ends the stream; hashing anything further needs a new object.
std::string Sha256Stream::finish() {
    std::string out(kSha256Bytes, '\0');
    crypto_hash_sha256_final(state(m_state), reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

// The limit is tested before a block is counted, so a file of exactly `limit` bytes passes. Beyond
// it the result is still true, with overLimit set, sha256 empty and size at the bytes hashed so
// far, so callers must look at overLimit before the digest.
bool DigestFd(int fd, int64_t limit, FileDigest& out) {
    Sha256Stream hash;
    out = {};
    char block[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, block, sizeof block);
        // A signal can interrupt the read before a byte arrives, which is no failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        if (out.size + n > limit) {
            out.overLimit = true;
            return true;
        }
        hash.add(block, static_cast<size_t>(n));
        out.size += n;
    }
    out.sha256 = hash.finish();
    return true;
}

std::string FormatReleaseBody(const Release& release) {
    std::string body = std::string(kReleaseHeader) + "\n";
    body += "version " + release.versionText + "\n";
    body += "expires " + std::to_string(release.expires) + "\n";
    for (const auto& f : release.files) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", f.mode);
        body += std::string("file ") + mode + " " + std::to_string(f.size) + " " + ToHex(f.sha256) + " " + f.path +
                "\n";
    }
    return body;
}

// The signature covers the body byte for byte, its last newline included, which is the range
// ReadRelease cuts out again. A key of another length is not used, and the signature line then
// carries zeros.
std::string SignRelease(const std::string& body, std::string_view secretKey) {
    sodiumInit();
    unsigned char sig[crypto_sign_BYTES] = {};
    if (secretKey.size() == crypto_sign_SECRETKEYBYTES)
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                             reinterpret_cast<const unsigned char*>(secretKey.data()));
    return body + "signature " + ToHex(std::string_view(reinterpret_cast<const char*>(sig), sizeof sig)) + "\n";
}

Result<Release> ReadRelease(std::string_view text, std::string_view publicKey) {
    sodiumInit();
    // The signature line is the last line; everything before it is what was signed.
    std::string_view rest = text;
    // Just one closing newline is dropped; a second would leave an empty last line, refused as "no
    // signature".
    if (rest.ends_with('\n')) rest.remove_suffix(1);
    const size_t lastStart = rest.rfind('\n');
    if (lastStart == std::string_view::npos) return refused("no signature");
    // The body keeps its closing newline, so the search in the line loop always finds one and
    // `end` is never npos.
    const std::string_view body = text.substr(0, lastStart + 1);
    const std::string_view sigLine = rest.substr(lastStart + 1);
    if (!sigLine.starts_with("signature ")) return refused("no signature");
    const std::string_view sigHex = sigLine.substr(10);
    std::string sig(crypto_sign_BYTES, '\0');
    size_t used = 0;
    // 64 signature bytes take 128 digits. No characters are given to ignore, so sodium_hex2bin
    // stops at the first one that is not hexadecimal and the decoding counts as failed.
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES || sigHex.size() != 2 * crypto_sign_BYTES ||
        sodium_hex2bin(reinterpret_cast<unsigned char*>(sig.data()), sig.size(), sigHex.data(), sigHex.size(),
                       nullptr, &used, nullptr) != 0 ||
        used != crypto_sign_BYTES)
        return refused("a malformed signature");
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.data()),
                                    reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                                    reinterpret_cast<const unsigned char*>(publicKey.data())) != 0)
        return refused("the signature does not match");

    // Signed: from here on the text is the vendor's, but it is still read strictly.
    Release r;
    bool haveVersion = false;
    bool haveExpiry = false;
    std::set<std::string> seen;
    size_t start = 0;
    int lineNo = 0;
    while (start < body.size()) {
        size_t end = body.find('\n', start);
        const std::string_view line = body.substr(start, end - start);
        start = end + 1;
        if (lineNo++ == 0) {
            if (line != kReleaseHeader) return refused("not a release manifest");
            continue;
        }
        if (line.starts_with("version ")) {
            r.versionText = std::string(line.substr(8));
            r.version = ParseVersion(r.versionText);
            // A repeated version line replaces the earlier one, and a version of zero or below
            // counts as none.
            haveVersion = r.version > 0;
        } else if (line.starts_with("expires ")) {
            haveExpiry = parseInt(line.substr(8), 10, r.expires);
        } else if (line.starts_with("file ")) {
            // file MODE SIZE SHA256 PATH (the path is the rest of the line)
            std::string_view f = line.substr(5);
            std::string_view fields[3];
            // Three cuts at single spaces leave the path in `f`, so a path may itself contain
            // spaces. Two spaces in a row give an empty field, which the checks below refuse.
            for (auto& field : fields) {
                size_t sp = f.find(' ');
                if (sp == std::string_view::npos) return refused("a short file line");
                field = f.substr(0, sp);
                f.remove_prefix(sp + 1);
            }
            ReleaseFile file;
            int64_t mode = 0;
            // Bits outside 0755 must be clear: 0644 passes, while 0775 leaves 0020 and is refused,
            // as is a set-user-ID bit.
            if (!parseInt(fields[0], 8, mode) || (mode & ~int64_t{0755}) != 0)
                return refused("a file mode beyond 0755: " + std::string(fields[0]));
            file.mode = static_cast<unsigned>(mode);
            if (!parseInt(fields[1], 10, file.size) || file.size > kMaxUpdateFileBytes)
                return refused("a file size out of range: " + std::string(fields[1]));
            file.sha256.assign(kSha256Bytes, '\0');
            if (fields[2].size() != 2 * kSha256Bytes ||
                sodium_hex2bin(reinterpret_cast<unsigned char*>(file.sha256.data()), kSha256Bytes, fields[2].data(),
                               fields[2].size(), nullptr, &used, nullptr) != 0 ||
                used != kSha256Bytes)
                return refused("a malformed digest");
            file.path = std::string(f);
            if (platform::PlainSteps(file.path).empty() || isUpdateFile(file.path))
                return refused("a place outside the program folder: " + file.path);
            if (!seen.insert(file.path).second) return refused("a file named twice: " + file.path);
            r.files.push_back(std::move(file));
        } else {
            return refused("an unknown line: " + std::string(line));
        }
    }
    // Version and expiry may stand anywhere after the header, so only the end of the loop shows
    // whether they came.
    if (!haveVersion || !haveExpiry || r.files.empty()) return refused("no version, expiry or files");
    return r;
}

// An equal version is refused, and the negated comparison refuses NaN as well. The expiry second
// is already too late: with expires at 1000, 999 passes and 1000 does not.
Result<void> CheckReleaseFresh(const Release& release, double installedVersion, int64_t now) {
    if (!(release.version > installedVersion))
        return refused("version " + release.versionText + " is not newer than the installed version");
    if (now >= release.expires) return refused("it expired");
    return {};
}

} // namespace clipmoth::options
