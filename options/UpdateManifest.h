#pragma once
// The update manifest: plain text fetched from the vendor's site, lines separated by LF.
//   line 1            the latest version, a decimal number such as 6.3
//   message lines     shown to the user; "<link>" splits off a web address to open instead
//   <download>
//   URL / destination pairs, one pair per file
//   <end>
// A destination line starts with an 8-character label that is skipped; the rest is a folder
// relative to the program folder.
#include <string>
#include <string_view>
#include <vector>

namespace clipmoth::options {

struct ManifestFile {
    std::string url;
    std::string destination; // the destination line without its label, as written
};

struct Manifest {
    double version = 0;       // 0 when line 1 is not a number
    bool hasDownload = false; // the "<download>" marker is present
    std::string message;      // text between line 1 and "<download>", before any "<link>"
    std::string link;         // text after "<link>", empty without the marker
    bool hasLink = false;
    std::vector<ManifestFile> files;
    bool complete = false; // the pairs ended with "<end>"
};

// Reads the manifest; it never fails, missing parts stay empty (see the flags).
Manifest ParseManifest(std::string_view text);

// Line 1 as a number: the longest decimal prefix ("6.3", "7", " 6.30 "); 0 when there is none.
double ParseVersion(std::string_view line);

// True for an address whose scheme is http or https (any case) with something after "//".
bool IsWebAddress(std::string_view address);

} // namespace clipmoth::options
