#pragma once
// The signed release manifest: what an update installs, signed as a whole with one Ed25519
// signature of the vendor (libsodium). Text, lines ending in LF:
//   Clipmoth release
//   version 6.3
//   expires 1798761600                      the end of its validity, seconds since 1970 (UTC)
//   file 0755 5012 <SHA-256, 64 hex> clipmoth
//   file 0644 8 <SHA-256> Data/oldfilm.dat  mode (octal), size in bytes, digest, place below the
//                                           program folder ("/" between folders)
//   signature <128 hex>                     over every byte before this line
// The readable update file (up.txt) says where each file is downloaded from; only this manifest
// says what a file is, where it goes and which version it belongs to.
#include "common/Result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace clipmoth::options {

inline constexpr const char* kReleaseHeader = "Clipmoth release";
inline constexpr size_t kSha256Bytes = 32;
// No file of an update is larger than this, whatever a manifest says.
inline constexpr int64_t kMaxUpdateFileBytes = int64_t{1} << 31;

struct ReleaseFile {
    std::string path; // plain relative path below the program folder
    int64_t size = 0;
    std::string sha256; // 32 raw bytes
    unsigned mode = 0644;
};

struct Release {
    std::string versionText;
    double version = 0;
    int64_t expires = 0; // seconds since 1970, UTC
    std::vector<ReleaseFile> files;
};

// The manifest's text without its signature line, in the form above.
std::string FormatReleaseBody(const Release& release);
// The body followed by its signature line; `secretKey` is libsodium's 64-byte signing key.
std::string SignRelease(const std::string& body, std::string_view secretKey);

// Reads a manifest and checks its signature under `publicKey` (32 bytes). Refuses a bad or
// missing signature, any line it does not know, a mode with more than 0755, a file named twice,
// a size above kMaxUpdateFileBytes, and a path that is not plain or names the update's own files.
Result<Release> ReadRelease(std::string_view text, std::string_view publicKey);

// Whether a verified release may be installed over `installedVersion` at `now` (seconds since
// 1970): its version must be newer (no downgrade, no replay of an older release) and it must not
// have expired.
Result<void> CheckReleaseFresh(const Release& release, double installedVersion, int64_t now);

// Streams a file's bytes into SHA-256 from `fd` (read from its current offset), stopping after
// `limit` bytes. False when a read fails.
struct FileDigest {
    int64_t size = 0;
    std::string sha256;
    bool overLimit = false;
};
bool DigestFd(int fd, int64_t limit, FileDigest& out);

// Incremental SHA-256 for bytes that arrive in blocks (a download).
class Sha256Stream {
public:
    Sha256Stream();
    void add(const char* data, size_t size);
    std::string finish(); // 32 raw bytes
private:
    alignas(64) unsigned char m_state[128];
};

} // namespace clipmoth::options
