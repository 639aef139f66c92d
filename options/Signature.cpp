/*
 * Converts keys and digests between raw bytes and hexadecimal text with libsodium, and hands out
 * the key set at build time.
 */
#include "options/Signature.h"

#include <cctype>
#include <sodium.h>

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
    // Only blanks at the ends were trimmed; one between the digits still counts here and also
    // makes the decoding fail.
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
    // sodium_bin2hex writes a closing zero byte too, so 32 bytes need room for 65 characters;
    // pop_back drops it again.
    std::string hex(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                   bytes.size());
    hex.pop_back();
    return hex;
}

} // namespace clipmoth::options
