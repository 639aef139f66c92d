// clipmoth-cli profiles, run as a program.
#include "profiles/Format.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace clipmoth::profiles {
namespace {

// ProgramDir is joined without a separator, so it has to end in one; the path of format.dat below
// relies on the same.
std::string cli() {
    return test::ProgramDir() + "clipmoth-cli";
}

// std::getline gives no piece after a final separator, so output ending in a newline adds no empty
// line to the count. A row ending in a tab loses its last field the same way, so the check for
// seven fields also needs an audio encoder in each shipped profile.
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep))
        parts.push_back(part);
    return parts;
}

TEST(ProfilesCommand, ListsTheShippedCatalogueOneProfilePerLine) {
    ASSERT_TRUE(std::filesystem::exists(cli())) << "build the clipmoth-cli target first";
    const auto run = test::Run({cli(), "profiles"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // The expected rows come from the library's own reading of the file, so the loop below checks
    // the printing and the order, not the parsing.
    auto catalogue = Catalogue::load(test::ProgramDir() + "format.dat");
    ASSERT_TRUE(catalogue.ok());

    const auto lines = split(run.output, '\n');
    ASSERT_EQ(static_cast<int>(lines.size()), catalogue->count());
    std::set<std::string> pages;
    for (int i = 0; i < catalogue->count(); ++i) {
        const TFormat& p = catalogue->at(i);
        const auto fields = split(lines[static_cast<size_t>(i)], '\t');
        ASSERT_EQ(fields.size(), 7u) << lines[static_cast<size_t>(i)];
        EXPECT_EQ(fields[0], std::to_string(i));
        EXPECT_EQ(fields[1], kCategoryNames[p.Category]);
        EXPECT_EQ(fields[2], p.Name);
        EXPECT_EQ(fields[3], p.Ext);
        EXPECT_EQ(fields[4], std::to_string(p.Width) + "x" + std::to_string(p.Height));
        EXPECT_EQ(fields[5], p.VideoEncoder);
        EXPECT_EQ(fields[6], p.AudioEncoder);
        pages.insert(fields[1]);
    }
    // The loop would pass on an empty catalogue, so the size and the number of distinct pages are
    // pinned separately.
    EXPECT_GE(lines.size(), 100u);
    EXPECT_EQ(pages.size(), 12u);
}

TEST(ProfilesCommand, PrintsTheSortedCatalogueOfAGivenFile) {
    const auto run = test::Run(
        {cli(), "profiles", "--catalogue", test::SourceDir() + "tests/profiles/fixtures/edges.dat"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // Empty encoders still keep their tabs, and unset sizes print as they are stored: Third B ends
    // with -1x-1, xvid and an empty last field.
    EXPECT_EQ(run.output, "0\tLumia\tFirst\t.3gp\t176x144\t\t\n"
                          "1\tNseries\tThird A\t.mp4\t640x360\tH264\taac\n"
                          "2\tNseries\tThird B\t.avi\t-1x-1\txvid\t\n"
                          "3\tXseries\tSeventh\t.mp3\t0x0\t\t\n");
}

TEST(ProfilesCommand, FailsWithCode003OnABadOrMissingCatalogue) {
    test::TempDir dir;
    for (const std::string& path :
         {test::SourceDir() + "tests/profiles/fixtures/bad-no-end.dat", dir.file("none.dat")}) {
        const auto run = test::Run({cli(), "profiles", "--catalogue", path});
        EXPECT_EQ(run.exitCode, 1) << path;
        // Nothing may reach standard output before the whole catalogue has been accepted.
        EXPECT_EQ(run.output, "") << path;
        EXPECT_EQ(run.errors.substr(0, run.errors.find('\n')),
                  "Initialization failed, please reinstall! Code=003")
            << path;
    }
}

TEST(ProfilesCommand, ReadsFormatDatBesideTheProgram) {
    // A copy of the program in a folder of its own, with a catalogue of one profile beside it.
    test::TempDir dir;
    const auto program = dir.path() / "clipmoth-cli";
    std::filesystem::copy_file(cli(), program);
    std::filesystem::copy_file(test::SourceDir() + "tests/profiles/fixtures/one.dat", dir.file("format.dat"));
    // No path is given, so the single row can only come from the copied fixture; the build
    // folder's catalogue would list a hundred or more.
    auto run = test::Run({program.string(), "profiles"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, "0\tLumia\tOnly\t.mp4\t640x360\tH264\taac\n");

    // With its neighbour gone the program has to fail, not fall back on a catalogue elsewhere.
    std::filesystem::remove(dir.file("format.dat"));
    run = test::Run({program.string(), "profiles"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("Code=003"), std::string::npos);
}

} // namespace
} // namespace clipmoth::profiles
