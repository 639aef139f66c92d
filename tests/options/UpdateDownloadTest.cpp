#include "options/UpdateDownload.h"
#include "settings/Settings.h"
#include "options/Http.h"
#include "options/Signature.h"
#include "options/UpdateCheck.h"
#include "options/UpdateRules.h"
#include "options/UpdateSettings.h"
#include "tests/options/LocalServer.h"
#include "tests/support/TestMedia.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <sodium.h>
#include <thread>

namespace clipmoth::options {
namespace {
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Every file in the folder (and below), as paths relative to it.
std::set<std::string> Tree(const fs::path& root) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root))
        names.insert(fs::relative(e.path(), root).string());
    return names;
}

class KeyPair {
public:
    KeyPair() {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(m_pk, m_sk);
    }
    std::string publicKey() const { return std::string(reinterpret_cast<const char*>(m_pk), sizeof m_pk); }
    // Writes `name` and its signature `name`.sig into the served folder.
    void serve(const fs::path& root, const std::string& name, const std::string& content) const {
        WriteFile(root / name, content);
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(content.data()),
                             content.size(), m_sk);
        WriteFile(root / (name + ".sig"), std::string(reinterpret_cast<const char*>(sig), sizeof sig));
    }

private:
    unsigned char m_pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char m_sk[crypto_sign_SECRETKEYBYTES];
};

// Records the download's events; wait() blocks until finished() came.
class Recorder : public DownloadListener {
public:
    void fileStarted(int index, int count, int64_t length) override {
        std::lock_guard lock(m_mutex);
        labels.push_back(ProgressLabel(index, count) + " " + std::to_string(length));
    }
    void progress(int64_t position, int64_t length) override {
        std::lock_guard lock(m_mutex);
        EXPECT_LE(position, length);
        lastPercent = PercentText(position, length);
    }
    void finished(DownloadEnd e, const std::string& d) override {
        std::lock_guard lock(m_mutex);
        end = e;
        detail = d;
        done = true;
        m_cv.notify_all();
    }
    void reset() {
        std::lock_guard lock(m_mutex);
        labels.clear();
        lastPercent.clear();
        end = DownloadEnd::Cancelled;
        detail.clear();
        done = false;
    }
    size_t filesStarted() {
        std::lock_guard lock(m_mutex);
        return labels.size();
    }
    bool wait() {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; });
    }

    std::vector<std::string> labels;
    std::string lastPercent;
    DownloadEnd end = DownloadEnd::Cancelled;
    std::string detail;
    bool done = false;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

class UpdateDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        program = dir.path() / "program";
        fs::create_directories(program / "Data");
        WriteFile(program / "clipmoth", "old program");
        WriteFile(program / "Data" / "oldfilm.dat", "old clip");
        key.serve(served, "clipmoth", "new program " + std::string(5000, 'x'));
        key.serve(served, "oldfilm.dat", "new clip");
    }

    DownloadSetup setup() const { return {program.string() + "/", "clipmoth", "clipmoth", key.publicKey()}; }

    // Runs a download of `files` to its end; `whileRunning` may act on the running download.
    void run(const std::vector<ManifestFile>& files,
             const std::function<void(UpdateDownload&)>& whileRunning = {}) {
        download = std::make_unique<UpdateDownload>(setup(), files, rec);
        download->start();
        if (whileRunning) whileRunning(*download);
        ASSERT_TRUE(rec.wait());
        download->join();
    }

    const std::set<std::string> before() const { return {"clipmoth", "Data", "Data/oldfilm.dat"}; }

    test::TempDir dir;
    fs::path served = dir.path() / "served";
    fs::path program;
    test::LocalServer server{(dir.path() / "served").string()};
    KeyPair key;
    Recorder rec;
    std::unique_ptr<UpdateDownload> download;
};

TEST_F(UpdateDownloadTest, TwoSignedFilesAreVerifiedThenHandedToTheUpdater) {
    run({{server.url("/clipmoth"), ""}, {server.url("/oldfilm.dat"), "\\Data\\"}});
    EXPECT_EQ(rec.end, DownloadEnd::Verified) << rec.detail;
    EXPECT_EQ(rec.labels, (std::vector<std::string>{"[1/2] 5012", "[2/2] 8"}));
    EXPECT_EQ(rec.lastPercent, "100 %");
    // The targets are untouched; the verified downloads wait beside them for the updater.
    EXPECT_EQ(ReadFile(program / "clipmoth"), "old program");
    EXPECT_EQ(ReadFile(program / "clipmoth.new"), ReadFile(served / "clipmoth"));
    EXPECT_EQ(ReadFile(program / "Data/oldfilm.dat.new"), "new clip");
    EXPECT_FALSE(fs::exists(program / "clipmoth.part"));

    // A stand-in updater that says it ran and where from.
    WriteFile(program / "Upgrade",
              "#!/bin/sh\ncd \"$(dirname \"$0\")\" && cat Update.dat > ran.tmp && mv ran.tmp upgrade-ran\n");
    fs::permissions(program / "Upgrade", fs::perms::owner_all);
    app::Settings settings(program.string());
    settings.setDateCount(5);
    ASSERT_TRUE(download->handOver(settings, "2026-05-06").ok());
    const std::string expected = "clipmoth\n" + (program / "clipmoth").string() + "\n" +
                                 (program / "Data/oldfilm.dat").string() + "\n";
    EXPECT_EQ(ReadFile(program / "Update.dat"), expected);
    EXPECT_EQ(settings.dateCount(), 0);
    EXPECT_EQ(settings.date(), "2026-05-06");
    for (int i = 0; i < 100 && !fs::exists(program / "upgrade-ran"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ReadFile(program / "upgrade-ran"), expected);
}

TEST_F(UpdateDownloadTest, HandOverWithoutAnUpdaterRemovesTheDownloads) {
    run({{server.url("/clipmoth"), ""}});
    ASSERT_EQ(rec.end, DownloadEnd::Verified) << rec.detail;
    app::Settings settings(program.string());
    Result<void> r = download->handOver(settings, "2026-05-06");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, kMsgDownloadError);
    EXPECT_EQ(Tree(program), before());
}

TEST_F(UpdateDownloadTest, FailuresLeaveTheProgramFolderAsItWas) {
    // A file whose signature belongs to other content, one without a signature, one signed by
    // another key.
    WriteFile(served / "tampered", "evil");
    fs::copy_file(served / "oldfilm.dat.sig", served / "tampered.sig");
    WriteFile(served / "unsigned", "no signature");
    KeyPair other;
    other.serve(served, "otherkey", "signed by someone else");
    const struct {
        const char* name;
        std::vector<ManifestFile> files;
        DownloadEnd end;
    } cases[] = {
        {"bad signature last",
         {{server.url("/clipmoth"), ""}, {server.url("/tampered"), "Data"}},
         DownloadEnd::DownloadError},
        {"no signature",
         {{server.url("/unsigned"), ""}, {server.url("/clipmoth"), ""}},
         DownloadEnd::DownloadError},
        {"other key", {{server.url("/otherkey"), ""}}, DownloadEnd::DownloadError},
        {"missing file",
         {{server.url("/clipmoth"), ""}, {server.url("/absent"), ""}},
         DownloadEnd::NetworkError},
        {"no Content-Length", {{server.url("/nolength/clipmoth"), ""}}, DownloadEnd::NetworkError},
        {"dot-dot destination",
         {{server.url("/clipmoth"), ""}, {server.url("/oldfilm.dat"), "\\..\\"}},
         DownloadEnd::DownloadError},
        {"not http", {{"file://" + (served / "clipmoth").string(), ""}}, DownloadEnd::NetworkError},
    };
    for (const auto& c : cases) {
        rec.reset();
        run(c.files);
        EXPECT_EQ(rec.end, c.end) << c.name << ": " << rec.detail;
        EXPECT_EQ(Tree(program), before()) << c.name;
        EXPECT_EQ(Tree(dir.path()).count("clipmoth.part") + Tree(dir.path()).count("oldfilm.dat.part"), 0u)
            << c.name;
        EXPECT_EQ(ReadFile(program / "clipmoth"), "old program") << c.name;
    }
}

TEST_F(UpdateDownloadTest, CancelBeforeAndDuringAFile) {
    // Before the first block: the server sends headers and then nothing.
    run({{server.url("/stall/clipmoth"), ""}}, [&](UpdateDownload& d) {
        for (int i = 0; i < 100 && rec.filesStarted() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(rec.filesStarted(), 1u); // the length is known from the headers alone
        EXPECT_FALSE(d.currentFileStarted());
        d.cancel();
    });
    EXPECT_EQ(rec.end, DownloadEnd::Cancelled);
    EXPECT_EQ(Tree(program), before());

    // During the second file, after some of it arrived.
    rec.reset();
    run({{server.url("/oldfilm.dat"), "Data"}, {server.url("/slow/clipmoth"), ""}}, [&](UpdateDownload& d) {
        for (int i = 0; i < 200 && !(rec.filesStarted() == 2 && d.currentFileStarted()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(d.currentFileStarted());
        d.cancel();
    });
    EXPECT_EQ(rec.end, DownloadEnd::Cancelled);
    EXPECT_EQ(Tree(program), before());
}

TEST(UpdateHttp, FetchTextNeedsALength) {
    test::TempDir dir;
    WriteFile(dir.path() / "up.txt", "6.3\nnews\n");
    WriteFile(dir.path() / "empty.txt", "");
    test::LocalServer server(dir.path().string());
    ASSERT_TRUE(server.ok());
    Result<std::string> text = FetchText(server.url("/up.txt"), "clipmoth");
    ASSERT_TRUE(text.ok()) << text.error().full();
    EXPECT_EQ(text.value(), "6.3\nnews\n");
    EXPECT_EQ(FetchText(server.url("/empty.txt"), "clipmoth").value(), "");
    for (const char* path : {"/nolength/up.txt", "/absent.txt"}) {
        Result<std::string> r = FetchText(server.url(path), "clipmoth");
        ASSERT_FALSE(r.ok()) << path;
        EXPECT_EQ(r.error().message, kMsgNetwork);
    }
    EXPECT_FALSE(FetchText(server.url("/up.txt"), "clipmoth", 4).ok()); // longer than asked for
    EXPECT_FALSE(FetchText("http://127.0.0.1:1/up.txt", "clipmoth").ok());
}

TEST(UpdateKeySetting, ReplacesTheBuiltInKey) {
    test::TempDir dir;
    app::Settings s(dir.path().string());
    EXPECT_TRUE(ManifestUrl(s).rfind("https://", 0) == 0);
    EXPECT_TRUE(ManifestUrl(s).ends_with("/update/clippro/up.txt"));
    ASSERT_TRUE(UpdatePublicKey(s).has_value());
    EXPECT_EQ(ToHex(*UpdatePublicKey(s)), BuiltInPublicKeyHex());
    const std::string mine(64, 'a');
    SetUpdatePublicKey(s, mine);
    EXPECT_EQ(ToHex(*UpdatePublicKey(s)), mine);
    SetUpdatePublicKey(s, "not a key");
    EXPECT_FALSE(UpdatePublicKey(s).has_value());
}

} // namespace
} // namespace clipmoth::options
