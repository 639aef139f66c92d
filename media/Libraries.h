#pragma once
// Questions to the linked FFmpeg libraries: which encoders, muxers and filters exist.
#include <string>

namespace clipmoth::media {

bool HasEncoder(const std::string& name);
bool HasMuxer(const std::string& shortName);
bool HasFilter(const std::string& name);

enum class StreamKind { Video, Audio };
// The encoder the libraries pick by default for that kind of stream in the output format chosen by
// this file name's extension ("x.mp4", Video: "libx264"); empty when any look-up fails.
std::string DefaultEncoderFor(const std::string& fileName, StreamKind kind);

// Quiet the libraries' own log output unless CLIPMOTH_FFMPEG_LOG is set in the environment.
void InitLibraries();
// The libraries' warnings and errors (a damaged stream, a decoder's complaints) go to stderr from
// now on, or are quiet again.
void ShowLibraryLog(bool show);

} // namespace clipmoth::media
