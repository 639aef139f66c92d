#include "options/Signature.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sodium.h>
#include <vector>

#ifndef CLIPMOTH_UPDATE_PUBLIC_KEY
#error "CLIPMOTH_UPDATE_PUBLIC_KEY must name the vendor's update key"
#endif

namespace clipmoth::options {

const char* BuiltInPublicKeyHex() {
    return CLIPMOTH_UPDATE_PUBLIC_KEY;
}

std::optional<std::string> PublicKeyFromHex(std::string_view hex) {
    while (!hex.empty() && std::isspace(static_cast<unsigned char>(hex.front())))
        hex.remove_prefix(1);
    while (!hex.empty() && std::isspace(static_cast<unsigned char>(hex.back())))
        hex.remove_suffix(1);
    if (hex.size() != 2 * kPublicKeyBytes) return std::nullopt;
    std::string key(kPublicKeyBytes, '\0');
    size_t used = 0;
    if (sodium_hex2bin(reinterpret_cast<unsigned char*>(key.data()), key.size(), hex.data(), hex.size(),
                       nullptr, &used, nullptr) != 0 ||
        used != kPublicKeyBytes)
        return std::nullopt;
    return key;
}

std::string ToHex(std::string_view bytes) {
    std::string hex(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                   bytes.size());
    hex.pop_back();
    return hex;
}

bool VerifyFile(const std::string& path, std::string_view signature, std::string_view publicKey) {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) std::abort(); // no usable random source: nothing here can work
    });
    if (signature.size() != kSignatureBytes || publicKey.size() != kPublicKeyBytes) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<unsigned char> content((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                       content.data(), content.size(),
                                       reinterpret_cast<const unsigned char*>(publicKey.data())) == 0;
}

} // namespace clipmoth::options
