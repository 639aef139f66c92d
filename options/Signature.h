#pragma once
// The authenticity check of downloaded files: every file carries a detached Ed25519 signature
// (libsodium, crypto_sign_detached over the whole file), served beside it under the file's
// address followed by ".sig" as the 64 raw signature bytes.
#include <optional>
#include <string>
#include <string_view>

namespace clipmoth::options {

inline constexpr size_t kSignatureBytes = 64;
inline constexpr size_t kPublicKeyBytes = 32;

// The 32 key bytes from 64 hexadecimal digits (surrounding blanks ignored); nullopt otherwise.
std::optional<std::string> PublicKeyFromHex(std::string_view hex);
std::string ToHex(std::string_view bytes);

// The vendor's key built into the program (hex).
const char* BuiltInPublicKeyHex();

// True when `signature` is a valid signature of the file's whole content under `publicKey`.
bool VerifyFile(const std::string& path, std::string_view signature, std::string_view publicKey);

} // namespace clipmoth::options
