/*
 * Pins down how IniFile reads and writes a settings file, checking results both through its own
 * calls and against the raw bytes on disk. Reads cover case, duplicates, number formats and
 * defaults; writes cover creating a file, replacing a key, keeping the rest of the text and
 * reporting failure. Each test works in its own temporary folder.
 */
#include "platform/IniFile.h"
#include "tests/support/TestMedia.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace clipmoth::platform {
namespace {

// Binary mode keeps the line ends exactly as given, which the CRLF tests depend on.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(IniFile, ReadsFollowThePrivateProfileRules) {
    test::TempDir dir;
    const std::string path = dir.file("Se001.ini");
    writeFile(path, "[Setup]\r\n"
                    "OutputDIR=/videos/\r\n"
                    "outputdir=/second/\r\n"
                    "Sound=2\r\n"
                    "Updata=0x1\r\n"
                    "LoadDVDMode=yes\r\n"
                    "ThreadMode=0x0A\r\n"
                    "BatchCount=-3\r\n"
                    "Quoted=\"a b\"\r\n"
                    "[setup]\r\n"
                    "Snap=BMP\r\n"
                    "[ProFiles]\r\n"
                    "Default = 12 \r\n"
                    "Long=" +
                        std::string(3000, 'x') + "\r\n");
    IniFile ini(path);
    // Each row is read twice, as text and as a number. For example 0x0A stays "0x0A" as text but
    // gives 10 as an integer, while "/videos/" gives the default 77.
    struct Case {
        const char* section;
        const char* key;
        std::string asText; // with default "def"
        int64_t asInteger;  // with default 77
    } cases[] = {
        {"Setup", "OutputDIR", "/videos/", 77}, // first match wins
        {"SETUP", "outputdir", "/videos/", 77}, // names compare without case
        {"Setup", "Sound", "2", 2},
        {"Setup", "Updata", "0x1", 1},
        {"Setup", "LoadDVDMode", "yes", 77}, // not a number: the default
        {"Setup", "ThreadMode", "0x0A", 10},
        {"Setup", "BatchCount", "-3", -3},
        {"Setup", "Quoted", "a b", 77},
        {"Setup", "Snap", "def", 77}, // only the first [Setup] section is read
        {"ProFiles", "Default", "12", 12},
        {"ProFiles", "Missing", "def", 77},
        {"Nowhere", "Default", "def", 77},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ini.readString(c.section, c.key, "def"), c.asText) << c.section << "/" << c.key;
        EXPECT_EQ(ini.readInteger(c.section, c.key, 77), c.asInteger) << c.section << "/" << c.key;
    }
    // The stored value is 2: a number other than 0 or 1 still reads as true.
    EXPECT_TRUE(ini.readBool("Setup", "Sound", false));
    EXPECT_TRUE(ini.readBool("Setup", "Updata", false));
    EXPECT_FALSE(ini.readBool("Setup", "LoadDVDMode", false)); // "yes" reads as the default
    EXPECT_TRUE(ini.readBool("Setup", "LoadDVDMode", true));
    // The stored value has 3000 characters; a read returns no more than kMaxRead of them.
    EXPECT_EQ(ini.readString("ProFiles", "Long", "").size(), IniFile::kMaxRead);
}

TEST(IniFile, MissingFileReadsDefaultsAndFirstWriteCreatesIt) {
    test::TempDir dir;
    IniFile ini(dir.file("Se001.ini"));
    EXPECT_EQ(ini.readString("Setup", "Snap", "JPEG"), "JPEG");
    EXPECT_EQ(ini.readInteger("ProFiles", "Recent_1", -1), -1);
    ASSERT_TRUE(ini.writeString("Setup", "Snap", "BMP"));
    ASSERT_TRUE(ini.writeInteger("ProFiles", "Default", 7));
    ASSERT_TRUE(ini.writeBool("Setup", "Sound", false));
    // The names differ in case from those written above, so this must find the existing line. The
    // file keeps its first spelling, "Snap", and takes only the new value.
    ASSERT_TRUE(ini.writeString("setup", "SNAP", "JPEG")); // replaces, does not add
    EXPECT_EQ(ini.readString("Setup", "Snap", ""), "JPEG");
    EXPECT_EQ(ini.readInteger("ProFiles", "Default", 0), 7);
    EXPECT_FALSE(ini.readBool("Setup", "Sound", true));
    // Read while ini is still alive, so the writes must reach the disk at once and not wait for
    // its destructor.
    std::ifstream in(dir.file("Se001.ini"));
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Sound was written after [ProFiles] existed, yet it belongs at the end of [Setup]. A new file
    // gets plain line feeds, and false is stored as 0.
    EXPECT_EQ(all, "[Setup]\nSnap=JPEG\nSound=0\n[ProFiles]\nDefault=7\n");
}

TEST(IniFile, RefusedWriteReportsUnableToWrite) {
    if (::geteuid() == 0) {
        // root writes anywhere; use a path whose folder does not exist instead
    }
    test::TempDir dir;
    // The folder is never created, and writeString must not create it, so the write fails.
    const std::string path = dir.file("missing-folder/Se001.ini");
    IniFile ini(path);
    EXPECT_FALSE(ini.writeString("Setup", "Snap", "BMP"));
    EXPECT_EQ(ini.lastError(), "Unable to write to " + path);
}

TEST(IniFile, WriteKeepsOtherLinesAndCrLf) {
    test::TempDir dir;
    const std::string path = dir.file("Se001.ini");
    writeFile(path, "[Setup]\r\nA=1\r\n\r\n[Other]\r\nB=2\r\n");
    IniFile ini(path);
    ASSERT_TRUE(ini.writeString("Setup", "C", "3"));
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The new key goes right after A=1, before the blank line that separates the sections, and
    // takes the CRLF ending the file already uses.
    EXPECT_EQ(all, "[Setup]\r\nA=1\r\nC=3\r\n\r\n[Other]\r\nB=2\r\n");
}

} // namespace
} // namespace clipmoth::platform
