#pragma once
// The vendor's update key: an Ed25519 public key (libsodium) that signs each release manifest
// (ReleaseManifest.h), written as 64 hexadecimal digits in the build option and the setting.
#include <optional>
#include <string>
#include <string_view>

namespace clipmoth::options {

inline constexpr size_t kPublicKeyBytes = 32;

// The 32 key bytes from 64 hexadecimal digits (surrounding blanks ignored); nullopt otherwise.
std::optional<std::string> PublicKeyFromHex(std::string_view hex);
std::string ToHex(std::string_view bytes);

// The vendor's key built into the program (hex).
const char* BuiltInPublicKeyHex();

} // namespace clipmoth::options
