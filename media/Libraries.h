#pragma once
// Questions to the linked FFmpeg libraries: which encoders, muxers and filters exist.
#include <string>

namespace clipmoth::media {

bool HasEncoder(const std::string& name);
bool HasMuxer(const std::string& shortName);
bool HasFilter(const std::string& name);

// Quiet the libraries' own log output unless CLIPMOTH_FFMPEG_LOG is set in the environment.
void InitLibraries();

} // namespace clipmoth::media
