// The INI store on any file content: reads find what they find, a write keeps the file readable.
#include "platform/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string scratchPath() {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("clipmoth-fuzz-ini-" + std::to_string(::getpid()) + ".ini"))
                                        .string();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = scratchPath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    clipmoth::platform::IniFile ini(path);
    (void)ini.readString("Setup", "Path", "");
    (void)ini.readInteger("Setup", "Merge_Tip", 0);
    (void)ini.readBool("ProFiles", "Default", false);
    // A name taken from the input itself, as a settings file can hold any section.
    const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 40));
    (void)ini.find(text, text);
    (void)clipmoth::platform::IniFile::parseInteger(text);
    if (ini.writeString("Setup", "Path", "/tmp/out")) {
        const auto back = ini.find("Setup", "Path");
        if (!back || *back != "/tmp/out") __builtin_trap();
    }
    std::filesystem::remove(path);
    return 0;
}
