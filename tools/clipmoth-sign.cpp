// Signs updates of Clipmoth: makes an Ed25519 key pair and writes signed release manifests.
//   clipmoth-sign keygen SECRET_KEY_FILE      writes the secret key (mode 600), prints the public key
//   clipmoth-sign public SECRET_KEY_FILE      prints the public key of a secret key
//   clipmoth-sign release SECRET_KEY_FILE VERSION DAYS FOLDER PATH...
//                                             prints the signed manifest of the files FOLDER/PATH,
//                                             each to be installed at PATH, valid for DAYS days
//   clipmoth-sign check PUBLIC_KEY MANIFEST [FOLDER]
//                                             checks the manifest's signature (and the files in FOLDER)
// Public keys are 64 hex digits: the form the program's build option and its UpdateKey setting take.
#include "options/ReleaseManifest.h"
#include "options/Signature.h"
#include "options/UpdateManifest.h"
#include "platform/BeneathPath.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sodium.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
using namespace clipmoth;

// The flag is separate from the data so that an empty file, which is ok with no bytes, differs
// from one that can't be opened.
std::vector<unsigned char> readAll(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ok = ok && !in.bad();
    return data;
}

std::string toHex(const unsigned char* data, size_t size) {
    // sodium_bin2hex writes two digits for each byte and a closing zero, so the buffer is one
    // longer and the zero is dropped again. A 32 byte key takes 65 characters and returns 64.
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), data, size);
    hex.pop_back();
    return hex;
}

// The file holds the raw key bytes, as keygen writes them. The length is the only thing checked,
// and it must hold before the key goes to libsodium, which reads a fixed number of bytes. On
// failure the message is already printed and the caller just returns.
bool readSecret(const std::string& path, std::vector<unsigned char>& sk) {
    bool ok = false;
    sk = readAll(path, ok);
    if (!ok || sk.size() != crypto_sign_SECRETKEYBYTES) {
        std::cerr << path << ": not a secret key of " << crypto_sign_SECRETKEYBYTES << " bytes\n";
        return false;
    }
    return true;
}

// Returns the raw bytes, not hex: this is the form ReadRelease takes. The key must have passed
// readSecret.
std::string publicOf(const std::vector<unsigned char>& sk) {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    crypto_sign_ed25519_sk_to_pk(pk, sk.data());
    return std::string(reinterpret_cast<const char*>(pk), sizeof pk);
}

// Returns 2, so a wrong call can be told from a failed operation, which returns 1.
int usage() {
    std::cerr << "usage: clipmoth-sign keygen SECRET_KEY_FILE\n"
                 "       clipmoth-sign public SECRET_KEY_FILE\n"
                 "       clipmoth-sign release SECRET_KEY_FILE VERSION DAYS FOLDER PATH...\n"
                 "       clipmoth-sign check PUBLIC_KEY_HEX MANIFEST [FOLDER]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before any other libsodium call. A result of 1 means it was already started, so
    // only negative values are errors.
    if (sodium_init() < 0) {
        std::cerr << "libsodium could not start\n";
        return 1;
    }
    // From here on argv[1] and argv[2] exist.
    if (argc < 3) return usage();
    const std::string cmd = argv[1];
    if (cmd == "keygen" && argc == 3) {
        unsigned char pk[crypto_sign_PUBLICKEYBYTES];
        unsigned char sk[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair(pk, sk);
        // O_EXCL refuses a file that already exists, so a key can't be overwritten by accident.
        // The mode is given at creation, so there is no moment when others could read the key.
        int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            std::perror(argv[2]);
            return 1;
        }
        // A short write counts as a failure too.
        bool ok = ::write(fd, sk, sizeof sk) == static_cast<ssize_t>(sizeof sk);
        // close() stands first in the condition so that it runs even when the write failed; an
        // error it reports also means the key may not be stored.
        ok = ::close(fd) == 0 && ok;
        sodium_memzero(sk, sizeof sk);
        if (!ok) {
            std::cerr << argv[2] << ": could not write the key\n";
            return 1;
        }
        // Printed last, so a public key appears only once its secret key has been written.
        std::cout << toHex(pk, sizeof pk) << '\n';
        return 0;
    }
    if (cmd == "public" && argc == 3) {
        std::vector<unsigned char> sk;
        if (!readSecret(argv[2], sk)) return 1;
        unsigned char pk[crypto_sign_PUBLICKEYBYTES];
        crypto_sign_ed25519_sk_to_pk(pk, sk.data());
        std::cout << toHex(pk, sizeof pk) << '\n';
        return 0;
    }
    // Seven arguments are the program, the command, the key file, version, days, folder and at
    // least one path.
    if (cmd == "release" && argc >= 7) {
        std::vector<unsigned char> sk;
        if (!readSecret(argv[2], sk)) return 1;
        options::Release release;
        release.versionText = argv[3];
        release.version = options::ParseVersion(release.versionText);
        const long days = std::strtol(argv[4], nullptr, 10);
        // strtol gives 0 for text that is not a number, so such a day count ends here as well.
        if (release.version <= 0 || days <= 0) return usage();
        // A day is 86400 seconds: 30 days put the expiry 2592000 seconds after now.
        release.expires = static_cast<int64_t>(std::time(nullptr)) + days * 86400;
        const std::string folder = std::string(argv[5]) + "/";
        for (int i = 6; i < argc; ++i) {
            const std::string path = argv[i];
            // The type, the mode and the digest are all taken from this one descriptor, so they
            // describe the same file even if the path is replaced meanwhile. O_NOFOLLOW refuses a
            // path whose last part is a link. The manifest gets the path without the folder.
            platform::UniqueFd fd(::open((folder + path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            // Any execute bit decides the recorded mode: a file with 0700 is listed as 0755, one
            // with 0600 as 0644.
            struct stat st {};
            options::FileDigest digest;
            // The first unusable file ends the command. Nothing has gone to standard output by
            // then, so no partial manifest is left behind.
            if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
                !options::DigestFd(fd.get(), options::kMaxUpdateFileBytes, digest) || digest.overLimit) {
                std::cerr << folder << path << ": not a readable file\n";
                return 1;
            }
            // Programs keep their execute bits; nothing is writable by others.
            release.files.push_back({path, digest.size, digest.sha256, (st.st_mode & 0111) ? 0755u : 0644u});
        }
        const std::string text = options::SignRelease(
            options::FormatReleaseBody(release),
            std::string_view(reinterpret_cast<const char*>(sk.data()), sk.size()));
        // Derived before the secret key is wiped on the next line.
        const std::string pk = publicOf(sk);
        sodium_memzero(sk.data(), sk.size());
        // Reads the text back as the check command does, with the matching public key, so a
        // manifest that fails to verify is not printed.
        if (!options::ReadRelease(text, pk).ok()) {
            std::cerr << "the manifest does not read back\n";
            return 1;
        }
        std::cout << text;
        return 0;
    }
    if (cmd == "check" && (argc == 4 || argc == 5)) {
        const std::optional<std::string> pk = options::PublicKeyFromHex(argv[2]);
        if (!pk) {
            std::cerr << "the public key is not 64 hex digits\n";
            return 2;
        }
        bool ok = false;
        std::vector<unsigned char> data = readAll(argv[3], ok);
        Result<options::Release> release =
            options::ReadRelease(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), *pk);
        // ok is tested first, because a file that could not be read needs its own message and not
        // the one from parsing whatever was read.
        if (!ok || !release) {
            std::cerr << argv[3] << ": " << (ok ? release.error().full() : "cannot be read") << '\n';
            return 1;
        }
        std::cout << "version " << release->versionText << ", expires " << release->expires << '\n';
        int failures = 0;
        // Without a folder this just lists the paths. With one, each file is compared, and the
        // loop goes on after a bad one so that the report is complete.
        for (const auto& f : release->files) {
            bool good = true;
            if (argc == 5) {
                platform::UniqueFd fd(::open((std::string(argv[4]) + "/" + f.path).c_str(), O_RDONLY | O_CLOEXEC));
                options::FileDigest digest;
                // The signed size is the reading limit, so a file that has grown is given up
                // early. Size and hash must both match.
                good = fd.valid() && options::DigestFd(fd.get(), f.size, digest) && !digest.overLimit &&
                       digest.size == f.size && digest.sha256 == f.sha256;
            }
            std::cout << f.path << (argc == 5 ? (good ? ": good\n" : ": BAD\n") : "\n");
            failures += good ? 0 : 1;
        }
        // One bad file is enough for exit code 1, so scripts can rely on the code alone.
        return failures ? 1 : 0;
    }
    return usage();
}
