#pragma once
// The program's version: the about box shows it, the update check compares releases with it, the
// build names the project and the Debian package by it. Written here only.
namespace clipmoth {

inline constexpr const char* kVersion = "6.2";

} // namespace clipmoth
