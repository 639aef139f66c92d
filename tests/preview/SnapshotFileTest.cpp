// Snapshot files on disk, read back with ffprobe.
#include "preview/SnapshotFile.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace clipmoth::test {
namespace {

using namespace clipmoth::preview;

// Writes generated pictures with WriteSnapshotFile into a temporary folder and reads codec and
// size back with ffprobe, so the files are judged by another program's reader. The folder's
// contents are then checked for leftovers, after success and after failure. With bpp 4 the fourth
// byte keeps the value Image::blank gave it.
Image gradient(int w, int h, int bpp) {
    Image im = Image::blank(w, h, bpp);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = im.row(y) + x * bpp;
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 128;
        }
    return im;
}

TEST(SnapshotFileTest, WritesBitmapsAndJpegsAndReplacesOnlyWhole) {
    TempDir dir;
    struct Case {
        const char* name;
        PictureKind kind;
        int bpp;
        const char* codec;
    } cases[] = {
        {"a.bmp", PictureKind::Bmp, 3, "bmp"},
        {"b.jpg", PictureKind::Jpeg, 3, "mjpeg"},
        {"c.jpg", PictureKind::Jpeg, 4, "mjpeg"},
        {"Title3(2026-03-02 14.05.09).bmp", PictureKind::Bmp, 4, "bmp"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(WriteSnapshotFile(path, gradient(1024, 576, c.bpp), c.kind).ok()) << c.name;
        EXPECT_EQ(Ffprobe(path, "stream=codec_name"), c.codec) << c.name;
        EXPECT_EQ(Ffprobe(path, "stream=width"), "1024");
        EXPECT_EQ(Ffprobe(path, "stream=height"), "576");
    }
    // The person confirmed replacing: the new picture takes the name, nothing else is left.
    const std::string again = dir.file("a.bmp");
    // The new picture is 768 wide where the old was 1024, so the width tells which of the two now
    // has the name.
    ASSERT_TRUE(WriteSnapshotFile(again, gradient(768, 576, 3), PictureKind::Bmp).ok());
    EXPECT_EQ(Ffprobe(again, "stream=width"), "768");
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        files += e.is_regular_file();
    // Four cases, with a.bmp written twice under one name. A temporary file left behind would make
    // it five.
    EXPECT_EQ(files, 4);
}

TEST(SnapshotFileTest, FailuresLeaveNothing) {
    TempDir dir;
    EXPECT_FALSE(
        WriteSnapshotFile(dir.file("no/such/folder/x.jpg"), gradient(8, 8, 3), PictureKind::Jpeg).ok());
    EXPECT_FALSE(WriteSnapshotFile(dir.file("empty.bmp"), Image{}, PictureKind::Bmp).ok());
    // Folders count here too, so the failed write must not have created any part of
    // no/such/folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

} // namespace
} // namespace clipmoth::test
