/*
 * Drives whole update downloads against a local server that hands out two files and a signed
 * release naming them. The fixture lays out an old program folder, run() starts a download and
 * waits for its end through the Recorder, and the tests then compare the folder with what it held
 * before. A good download leaves .new files beside the old ones and passes them to an updater; a
 * refused, cancelled or stalled one must leave the folder unchanged. The remaining tests cover
 * fetching a text, the rule for acceptable addresses and the setting that replaces the key.
 */
#include "options/UpdateDownload.h"
#include "settings/Settings.h"
#include "options/Http.h"
#include "options/Signature.h"
#include "options/UpdateCheck.h"
#include "options/UpdateRules.h"
#include "options/UpdateSettings.h"
#include "tests/options/SignedRelease.h"
#include "tests/options/LocalServer.h"
#include "tests/support/TestMedia.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <ctime>
#include <thread>
#include <vector>

namespace clipmoth::options {
namespace {
namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete when the function returns.
    std::ofstream(p, std::ios::binary) << text;
}

// Every file in the folder (and below), as paths relative to it.
std::set<std::string> tree(const fs::path& root) {
    std::set<std::string> names;
    // Directories are listed too, and a link to a directory is listed but not entered, which is
    // the iterator's default.
    for (const auto& e : fs::recursive_directory_iterator(root))
        names.insert(fs::relative(e.path(), root).string());
    return names;
}

// Records the download's events; wait() blocks until finished() came.
class Recorder : public DownloadListener {
public:
    void fileStarted(int index, int count, int64_t length) override {
        std::lock_guard lock(m_mutex);
        // For the first of two files with 5012 bytes this gives "[1/2] 5012".
        labels.push_back(ProgressLabel(index, count) + " " + std::to_string(length));
    }
    void progress(int64_t position, int64_t length) override {
        std::lock_guard lock(m_mutex);
        EXPECT_LE(position, length);
        // Only the latest text is kept, so a download that ran to its end leaves "100 %".
        lastPercent = PercentText(position, length);
    }
    void finished(DownloadEnd e, const std::string& d) override {
        std::lock_guard lock(m_mutex);
        end = e;
        detail = d;
        // Set under the same lock as the outcome, so a thread that wait() lets through also sees
        // the matching end and detail.
        done = true;
        m_cv.notify_all();
    }
    // Needed before each further run with the same recorder. With done still true, wait() would
    // return at once and the test would read the outcome of the run before.
    void reset() {
        std::lock_guard lock(m_mutex);
        labels.clear();
        lastPercent.clear();
        end = DownloadEnd::Cancelled;
        detail.clear();
        done = false;
    }
    // Takes the lock because tests poll it while the download is still adding labels.
    size_t filesStarted() {
        std::lock_guard lock(m_mutex);
        return labels.size();
    }
    bool wait() {
        std::unique_lock lock(m_mutex);
        // The condition also covers a finished() that came before the wait began. After 60 seconds
        // without one the result is false, so a hung download fails the test instead of blocking
        // it.
        return m_cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; });
    }

    // These fields are read without the lock, which is fine only after run() has joined the
    // download.
    std::vector<std::string> labels;
    std::string lastPercent;
    DownloadEnd end = DownloadEnd::Cancelled;
    std::string detail;
    bool done = false;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

// 12 characters and 5000 more make 5012 bytes, the length the first test expects in its label.
const std::string kNewProgram = "new program " + std::string(5000, 'x');
const std::string kNewClip = "new clip";

class UpdateDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs without
        // a server.
        ASSERT_TRUE(server.ok());
        program = dir.path() / "program";
        fs::create_directories(program / "Data");
        writeFile(program / "clipmoth", "old program");
        writeFile(program / "Data" / "oldfilm.dat", "old clip");
        writeFile(served / "clipmoth", kNewProgram);
        writeFile(served / "oldfilm.dat", kNewClip);
        // Signed over the same texts that were just written to the served folder, so the untouched
        // fixture is a valid update from 6.2 to 6.3.
        writeFile(served / "release.txt", vendor.sign("6.3", lines()));
    }

    // The signed lines of the release the fixture serves.
    static std::vector<ReleaseFile> lines() {
        return {test::TestVendor::Line("clipmoth", kNewProgram, 0755),
                test::TestVendor::Line("Data/oldfilm.dat", kNewClip)};
    }
    std::vector<ManifestFile> bothFiles() const {
        // The two destinations show both forms: an empty one means the program folder itself, and
        // the backslashes of the other are turned into the folder Data.
        return {{server.url("/clipmoth"), ""}, {server.url("/oldfilm.dat"), "\\Data\\"}};
    }

    DownloadSetup setup(const std::string& release) const {
        DownloadSetup s;
        s.programFolder = program.string() + "/";
        s.programName = "clipmoth";
        s.publicKey = vendor.publicKey();
        s.releaseUrl = server.url("/" + release);
        s.installedVersion = 6.2;
        s.now = static_cast<int64_t>(std::time(nullptr));
        // Short, so that the test of a stalled server ends soon.
        s.stallSeconds = 2;
        return s;
    }

    // Runs a download of `files` to its end; `whileRunning` may act on the running download.
    void run(const std::vector<ManifestFile>& files,
             const std::function<void(UpdateDownload&)>& whileRunning = {},
             const std::string& release = "release.txt") {
        // The download is kept in the fixture and not in a local variable, because handOver() is
        // called on it after run() has returned.
        download = std::make_unique<UpdateDownload>(setup(release), files, rec);
        download->start();
        // Runs on the test's own thread, between the start and the wait, while the download works
        // on its own.
        if (whileRunning) whileRunning(*download);
        ASSERT_TRUE(rec.wait());
        download->join();
    }

    const std::set<std::string> before() const { return {"clipmoth", "Data", "Data/oldfilm.dat"}; }

    // The order of the members matters. The folder comes first because the served path and the
    // server are built from it, and it is destroyed last. The download comes after the recorder,
    // so it is gone before the listener it reports to.
    test::TempDir dir;
    fs::path served = dir.path() / "served";
    fs::path program;
    test::LocalServer server{(dir.path() / "served").string()};
    test::TestVendor vendor;
    Recorder rec;
    std::unique_ptr<UpdateDownload> download;
};

TEST_F(UpdateDownloadTest, TwoSignedFilesAreVerifiedThenHandedToTheUpdater) {
    run(bothFiles());
    EXPECT_EQ(rec.end, DownloadEnd::Verified) << rec.detail;
    // The lengths are those of the served texts: 5012 bytes for the program and 8 for "new clip".
    EXPECT_EQ(rec.labels, (std::vector<std::string>{"[1/2] 5012", "[2/2] 8"}));
    EXPECT_EQ(rec.lastPercent, "100 %");
    // The targets are untouched; the verified downloads wait beside them for the updater, with
    // the modes of the release.
    EXPECT_EQ(readFile(program / "clipmoth"), "old program");
    EXPECT_EQ(readFile(program / "clipmoth.new"), kNewProgram);
    // The mask keeps only the nine read, write and execute bits for the comparison.
    EXPECT_EQ(fs::status(program / "clipmoth.new").permissions() & fs::perms::all, static_cast<fs::perms>(0755));
    EXPECT_EQ(readFile(program / "Data/oldfilm.dat.new"), "new clip");
    EXPECT_EQ(fs::status(program / "Data/oldfilm.dat.new").permissions() & fs::perms::all,
              static_cast<fs::perms>(0644));
    EXPECT_FALSE(fs::exists(program / "clipmoth.part"));

    // A stand-in updater that says it ran and where from.
    writeFile(program / "Upgrade",
              "#!/bin/sh\ncd \"$(dirname \"$0\")\" && cat Update.dat > ran.tmp && mv ran.tmp upgrade-ran\n");
    // The script must be executable to be started. It writes to ran.tmp and then renames it, so
    // the loop below cannot see a half-written upgrade-ran.
    fs::permissions(program / "Upgrade", fs::perms::owner_all);
    app::Settings settings(program.string());
    // A count other than zero, so that the zero read after the hand-over shows a reset.
    settings.setDateCount(5);
    ASSERT_TRUE(download->handOver(settings, "2026-05-06").ok());
    // The hand-over file holds the program's name and then one absolute target a line, without the
    // .new ending.
    const std::string expected = "clipmoth\n" + (program / "clipmoth").string() + "\n" +
                                 (program / "Data/oldfilm.dat").string() + "\n";
    EXPECT_EQ(readFile(program / "Update.dat"), expected);
    // The updater checks again against the same signed release.
    EXPECT_EQ(readFile(program / kReleaseFile), readFile(served / "release.txt"));
    EXPECT_EQ(settings.dateCount(), 0);
    EXPECT_EQ(settings.date(), "2026-05-06");
    // The updater is a process of its own, so its result is polled for, up to 100 times 50 ms, or
    // 5 seconds.
    for (int i = 0; i < 100 && !fs::exists(program / "upgrade-ran"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(readFile(program / "upgrade-ran"), expected);
}

TEST_F(UpdateDownloadTest, HandOverWithoutAnUpdaterRemovesTheDownloads) {
    run(bothFiles());
    ASSERT_EQ(rec.end, DownloadEnd::Verified) << rec.detail;
    app::Settings settings(program.string());
    Result<void> r = download->handOver(settings, "2026-05-06");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, kMsgDownloadError);
    // There is no Upgrade file in the folder, so the hand-over fails. Comparing the whole tree
    // shows that the .new files are gone and that neither Update.dat nor the release was left
    // behind.
    EXPECT_EQ(tree(program), before());
}

// Every attack on the update that the signed release must stop, each against the local server;
// none of them may leave anything in the program folder, or anywhere else.
TEST_F(UpdateDownloadTest, AttacksAreRefusedAndLeaveTheProgramFolderAsItWas) {
    const std::string uninstaller = "the uninstaller, signed for its own place";
    writeFile(served / "uninstaller", uninstaller);
    // Served under the file name clipmoth, so the target path is the right one and only the
    // content gives the swap away.
    writeFile(served / "swap" / "clipmoth", uninstaller);
    // Exactly as long as the real clip, 8 bytes, so a comparison of lengths alone would let it
    // through.
    writeFile(served / "evil" / "oldfilm.dat", std::string(kNewClip.size(), 'e'));
    test::TestVendor other;
    auto serve = [&](const std::string& name, const std::string& text) {
        writeFile(served / name, text);
        return name;
    };
    const std::string withUninstaller =
        serve("with-uninstaller.txt", vendor.sign("6.3", {test::TestVendor::Line("clipmoth", kNewProgram, 0755),
                                                          test::TestVendor::Line("uninstaller", uninstaller, 0755)}));
    std::string unsignedText = vendor.sign("6.3", lines());
    // Cuts at the last "signature ", which leaves the signed lines whole but without a signature.
    unsignedText.resize(unsignedText.rfind("signature "));
    std::string edited = vendor.sign("6.3", lines());
    // Both texts have 11 characters, so only the version changes and the signature no longer fits.
    edited.replace(edited.find("version 6.3"), 11, "version 9.9");
    const struct {
        const char* name;
        std::vector<ManifestFile> files;
        std::string release;
        // In these rows a transfer that cannot be made ends as NetworkError: an absent release or
        // file, no length, a redirect to another scheme, a file: address. Content, a destination,
        // a version or a signature that is refused ends as DownloadError, and so does the huge
        // length.
        DownloadEnd end;
    } cases[] = {
        // The signed uninstaller served as the program: its bytes do not match the program's line.
        {"name swap", {{server.url("/swap/clipmoth"), ""}, {server.url("/oldfilm.dat"), "Data"}}, "release.txt",
         DownloadEnd::DownloadError},
        // A file sent somewhere the release did not sign it to go.
        {"destination swap", {{server.url("/clipmoth"), "Data"}, {server.url("/oldfilm.dat"), ""}}, "release.txt",
         DownloadEnd::DownloadError},
        {"release names a file the list leaves out", {{server.url("/clipmoth"), ""}}, withUninstaller,
         DownloadEnd::DownloadError},
        {"downgrade", bothFiles(), serve("old.txt", vendor.sign("6.1", lines())), DownloadEnd::DownloadError},
        {"replay of the installed version", bothFiles(), serve("same.txt", vendor.sign("6.2", lines())),
         DownloadEnd::DownloadError},
        {"expired", bothFiles(), serve("expired.txt", vendor.sign("6.3", lines(), -1)), DownloadEnd::DownloadError},
        {"unsigned", bothFiles(), serve("unsigned.txt", unsignedText), DownloadEnd::DownloadError},
        {"edited after signing", bothFiles(), serve("edited.txt", edited), DownloadEnd::DownloadError},
        {"other key", bothFiles(), serve("other.txt", other.sign("6.3", lines())), DownloadEnd::DownloadError},
        {"tampered bytes of the signed size", {{server.url("/clipmoth"), ""}, {server.url("/evil/oldfilm.dat"), "Data"}},
         "release.txt", DownloadEnd::DownloadError},
        {"no release", bothFiles(), "absent.txt", DownloadEnd::NetworkError},
        {"missing file", {{server.url("/clipmoth"), ""}, {server.url("/absent/oldfilm.dat"), "Data"}}, "release.txt",
         DownloadEnd::NetworkError},
        {"no Content-Length", {{server.url("/nolength/clipmoth"), ""}, {server.url("/oldfilm.dat"), "Data"}},
         "release.txt", DownloadEnd::NetworkError},
        {"huge Content-Length", {{server.url("/huge/clipmoth"), ""}, {server.url("/oldfilm.dat"), "Data"}},
         "release.txt", DownloadEnd::DownloadError},
        {"redirect to file:", {{server.url("/to-file/clipmoth"), ""}, {server.url("/oldfilm.dat"), "Data"}},
         "release.txt", DownloadEnd::NetworkError},
        {"redirect to ftp:", {{server.url("/to-ftp/clipmoth"), ""}, {server.url("/oldfilm.dat"), "Data"}},
         "release.txt", DownloadEnd::NetworkError},
        {"dot-dot destination", {{server.url("/clipmoth"), ""}, {server.url("/oldfilm.dat"), "\\..\\"}},
         "release.txt", DownloadEnd::DownloadError},
        {"not http", {{"file://" + (served / "clipmoth").string(), ""}, {server.url("/oldfilm.dat"), "Data"}},
         "release.txt", DownloadEnd::NetworkError},
    };
    for (const auto& c : cases) {
        rec.reset();
        run(c.files, {}, c.release);
        EXPECT_EQ(rec.end, c.end) << c.name << ": " << rec.detail;
        EXPECT_FALSE(rec.detail.empty()) << c.name;
        // Names alone are compared here, which catches any leftover .part or .new; the next line
        // checks the program's content as well.
        EXPECT_EQ(tree(program), before()) << c.name;
        EXPECT_EQ(readFile(program / "clipmoth"), "old program") << c.name;
    }
    // A redirect to http on the same server is followed.
    rec.reset();
    // Shows that the redirects refused above fail for their scheme and not for being redirects.
    run({{server.url("/to-http/clipmoth"), ""}, {server.url("/oldfilm.dat"), "Data"}});
    EXPECT_EQ(rec.end, DownloadEnd::Verified) << rec.detail;
}

TEST_F(UpdateDownloadTest, ALinkInTheProgramFolderIsNotFollowed) {
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside);
    fs::remove_all(program / "Data");
    // Data now leads to another folder, so a clip written to its normal target would land outside
    // the program folder.
    fs::create_directory_symlink(outside, program / "Data");
    run(bothFiles());
    EXPECT_EQ(rec.end, DownloadEnd::DownloadError) << rec.detail;
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_TRUE(fs::is_symlink(program / "Data"));
    // The program file itself is in order and comes first in the list, yet nothing of it may stay
    // when the other file is refused.
    EXPECT_FALSE(fs::exists(program / "clipmoth.part"));
    EXPECT_FALSE(fs::exists(program / "clipmoth.new"));

    // A link left at the temporary name is replaced, not written through.
    fs::remove(program / "Data");
    fs::create_directories(program / "Data");
    writeFile(outside / "victim", "keep me");
    // Opening this name for writing would follow the link and overwrite the victim, so the
    // download has to remove the link first.
    fs::create_symlink(outside / "victim", program / "clipmoth.part");
    rec.reset();
    run(bothFiles());
    EXPECT_EQ(rec.end, DownloadEnd::Verified) << rec.detail;
    EXPECT_EQ(readFile(outside / "victim"), "keep me");
    EXPECT_EQ(readFile(program / "clipmoth.new"), kNewProgram);
}

TEST_F(UpdateDownloadTest, AStalledServerIsGivenUpAndCancelWorksWhileItStalls) {
    // Before the first block: the server sends headers and then nothing.
    run({{server.url("/stall/clipmoth"), ""}, {server.url("/oldfilm.dat"), "Data"}}, [&](UpdateDownload& d) {
        for (int i = 0; i < 100 && rec.filesStarted() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(rec.filesStarted(), 1u); // the length is known from the headers alone
        // A file counts as started for the listener once its headers came, but
        // currentFileStarted() stays false until some of its content arrives.
        EXPECT_FALSE(d.currentFileStarted());
        d.cancel();
    });
    EXPECT_EQ(rec.end, DownloadEnd::Cancelled);
    EXPECT_EQ(tree(program), before());

    // During the second file, after some of it arrived.
    rec.reset();
    run({{server.url("/oldfilm.dat"), "Data"}, {server.url("/slow/clipmoth"), ""}}, [&](UpdateDownload& d) {
        // Both conditions are needed, because currentFileStarted() can already be true for the
        // first file.
        for (int i = 0; i < 200 && !(rec.filesStarted() == 2 && d.currentFileStarted()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(d.currentFileStarted());
        d.cancel();
    });
    EXPECT_EQ(rec.end, DownloadEnd::Cancelled);
    // The first file had arrived in full by then, and it must be removed along with the unfinished
    // second one.
    EXPECT_EQ(tree(program), before());

    // Left alone, the stalled file is given up after the stall time (2 s here), not 30.
    rec.reset();
    const auto start = std::chrono::steady_clock::now();
    run({{server.url("/stall/clipmoth"), ""}, {server.url("/oldfilm.dat"), "Data"}});
    // The bound lies well above the 2 seconds set in setup(), to allow for a slow machine, and
    // still below 30.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(rec.end, DownloadEnd::DownloadError) << rec.detail;
    // Other refusals end as DownloadError too, so the detail is what shows that the stall was the
    // reason.
    EXPECT_NE(rec.detail.find("sent nothing"), std::string::npos) << rec.detail;
    EXPECT_EQ(tree(program), before());
}

TEST(UpdateHttp, FetchTextNeedsALength) {
    test::TempDir dir;
    writeFile(dir.path() / "up.txt", "6.3\nnews\n");
    writeFile(dir.path() / "empty.txt", "");
    test::LocalServer server(dir.path().string());
    ASSERT_TRUE(server.ok());
    Result<std::string> text = FetchText(server.url("/up.txt"), "clipmoth");
    ASSERT_TRUE(text.ok()) << text.error().full();
    EXPECT_EQ(text.value(), "6.3\nnews\n");
    // A length of zero is a valid answer and gives an empty text, unlike a length that is not
    // sent.
    EXPECT_EQ(FetchText(server.url("/empty.txt"), "clipmoth").value(), "");
    for (const char* path : {"/nolength/up.txt", "/absent.txt"}) {
        Result<std::string> r = FetchText(server.url(path), "clipmoth");
        ASSERT_FALSE(r.ok()) << path;
        EXPECT_EQ(r.error().message, kMsgNetwork);
    }
    // The text has 9 bytes and the limit is 4: the call fails and does not return a shortened
    // text.
    EXPECT_FALSE(FetchText(server.url("/up.txt"), "clipmoth", 4).ok()); // longer than asked for
    EXPECT_FALSE(FetchText("http://127.0.0.1:1/up.txt", "clipmoth").ok());
}

TEST(UpdateHttp, OnlyHttpsOrTheLoopbackIsTrusted) {
    // Plain http passes only for the loopback: a numeric 127 address, localhost or [::1]. The name
    // 127.example.com merely begins like one and is refused, and other schemes are refused even on
    // the loopback.
    const struct {
        const char* url;
        bool trusted;
    } cases[] = {
        {"https://clipmoth.org/update/clippro/up.txt", true},
        {"http://clipmoth.org/update/clippro/up.txt", false},
        {"http://127.0.0.1:8765/up.txt", true},
        {"http://127.3.4.5/up.txt", true},
        {"http://localhost/up.txt", true},
        {"http://[::1]:80/up.txt", true},
        {"http://127.example.com/up.txt", false},
        {"ftp://127.0.0.1/up.txt", false},
        {"file:///etc/passwd", false},
        {"not an address", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTrustedTransport(c.url), c.trusted) << c.url;
    // Only the last part of the path changes, so the release is looked for beside the manifest.
    EXPECT_EQ(ReleaseUrl("https://clipmoth.org/update/clippro/up.txt"), "https://clipmoth.org/update/clippro/release.txt");
}

TEST(UpdateKeySetting, ReplacesTheBuiltInKey) {
    test::TempDir dir;
    app::Settings s(dir.path().string());
    EXPECT_TRUE(ManifestUrl(s).rfind("https://", 0) == 0);
    EXPECT_TRUE(ManifestUrl(s).ends_with("/update/clippro/up.txt"));
    ASSERT_TRUE(UpdatePublicKey(s).has_value());
    EXPECT_EQ(ToHex(*UpdatePublicKey(s)), BuiltInPublicKeyHex());
    // 64 hex digits make the 32 bytes of a key.
    const std::string mine(64, 'a');
    SetUpdatePublicKey(s, mine);
    EXPECT_EQ(ToHex(*UpdatePublicKey(s)), mine);
    SetUpdatePublicKey(s, "not a key");
    // A stored text that is no key gives no key at all; it does not fall back to the built-in one.
    EXPECT_FALSE(UpdatePublicKey(s).has_value());
}

} // namespace
} // namespace clipmoth::options
