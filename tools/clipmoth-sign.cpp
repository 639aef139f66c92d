// Signs update files for Clipmoth: makes an Ed25519 key pair and writes detached signatures.
//   clipmoth-sign keygen SECRET_KEY_FILE      writes the secret key (mode 600), prints the public key
//   clipmoth-sign public SECRET_KEY_FILE      prints the public key of a secret key
//   clipmoth-sign sign SECRET_KEY_FILE FILE...   writes FILE.sig beside each file
//   clipmoth-sign verify PUBLIC_KEY FILE...   checks FILE.sig of each file
// Public keys are 64 hex digits: the form the program's build option and its UpdateKey setting take.
#include <cstdio>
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

std::vector<unsigned char> ReadAll(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ok = ok && !in.bad();
    return data;
}

std::string Hex(const unsigned char* data, size_t size) {
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), data, size);
    hex.pop_back();
    return hex;
}

bool ReadSecret(const std::string& path, std::vector<unsigned char>& sk) {
    bool ok = false;
    sk = ReadAll(path, ok);
    if (!ok || sk.size() != crypto_sign_SECRETKEYBYTES) {
        std::cerr << path << ": not a secret key of " << crypto_sign_SECRETKEYBYTES << " bytes\n";
        return false;
    }
    return true;
}

int Usage() {
    std::cerr << "usage: clipmoth-sign keygen SECRET_KEY_FILE\n"
                 "       clipmoth-sign public SECRET_KEY_FILE\n"
                 "       clipmoth-sign sign SECRET_KEY_FILE FILE...\n"
                 "       clipmoth-sign verify PUBLIC_KEY_HEX FILE...\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (sodium_init() < 0) {
        std::cerr << "libsodium could not start\n";
        return 1;
    }
    if (argc < 3) return Usage();
    const std::string cmd = argv[1];
    if (cmd == "keygen" && argc == 3) {
        unsigned char pk[crypto_sign_PUBLICKEYBYTES];
        unsigned char sk[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair(pk, sk);
        int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            std::perror(argv[2]);
            return 1;
        }
        bool ok = ::write(fd, sk, sizeof sk) == static_cast<ssize_t>(sizeof sk);
        ok = ::close(fd) == 0 && ok;
        sodium_memzero(sk, sizeof sk);
        if (!ok) {
            std::cerr << argv[2] << ": could not write the key\n";
            return 1;
        }
        std::cout << Hex(pk, sizeof pk) << '\n';
        return 0;
    }
    if (cmd == "public" && argc == 3) {
        std::vector<unsigned char> sk;
        if (!ReadSecret(argv[2], sk)) return 1;
        unsigned char pk[crypto_sign_PUBLICKEYBYTES];
        crypto_sign_ed25519_sk_to_pk(pk, sk.data());
        std::cout << Hex(pk, sizeof pk) << '\n';
        return 0;
    }
    if (cmd == "sign" && argc >= 4) {
        std::vector<unsigned char> sk;
        if (!ReadSecret(argv[2], sk)) return 1;
        int failures = 0;
        for (int i = 3; i < argc; ++i) {
            bool ok = false;
            std::vector<unsigned char> data = ReadAll(argv[i], ok);
            unsigned char sig[crypto_sign_BYTES];
            if (ok) ok = crypto_sign_detached(sig, nullptr, data.data(), data.size(), sk.data()) == 0;
            if (ok) {
                std::ofstream out(std::string(argv[i]) + ".sig", std::ios::binary | std::ios::trunc);
                out.write(reinterpret_cast<const char*>(sig), sizeof sig);
                ok = static_cast<bool>(out.flush());
            }
            if (!ok) {
                std::cerr << argv[i] << ": could not sign\n";
                ++failures;
            }
        }
        sodium_memzero(sk.data(), sk.size());
        return failures ? 1 : 0;
    }
    if (cmd == "verify" && argc >= 4) {
        unsigned char pk[crypto_sign_PUBLICKEYBYTES];
        size_t used = 0;
        const std::string hex = argv[2];
        if (sodium_hex2bin(pk, sizeof pk, hex.data(), hex.size(), nullptr, &used, nullptr) != 0 ||
            used != sizeof pk) {
            std::cerr << "the public key is not 64 hex digits\n";
            return 2;
        }
        int failures = 0;
        for (int i = 3; i < argc; ++i) {
            bool ok = false, sigOk = false;
            std::vector<unsigned char> data = ReadAll(argv[i], ok);
            std::vector<unsigned char> sig = ReadAll(std::string(argv[i]) + ".sig", sigOk);
            ok = ok && sigOk && sig.size() == crypto_sign_BYTES &&
                 crypto_sign_verify_detached(sig.data(), data.data(), data.size(), pk) == 0;
            std::cout << argv[i] << (ok ? ": good\n" : ": BAD\n");
            failures += ok ? 0 : 1;
        }
        return failures ? 1 : 0;
    }
    return Usage();
}
