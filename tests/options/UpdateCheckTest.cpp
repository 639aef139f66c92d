/*
 * Runs the update check against a local HTTP server and compares the calls it makes on its view,
 * in order, with an expected list. Manifests are written into a temporary folder that the server
 * hands out; each table row names a path there, the form of the check and the answer the fake user
 * gives. The check must be joined before the recorded calls are read, because they are added from
 * its worker.
 */
#include "options/UpdateCheck.h"
#include "tests/options/LocalServer.h"
#include "tests/support/TestMedia.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>

namespace clipmoth::options {
namespace {

// A view that answers the questions as told and writes down what it was asked to do.
class FakeView : public UpdateView {
public:
    explicit FakeView(bool answer) : m_answer(answer) {}
    void setChecking(bool checking) override { add(checking ? "busy" : "idle"); }
    void showTip(const std::string& text) override { add("tip: " + text); }
    // The question is recorded whatever the answer, so a declined offer shows as a list that ends
    // with the ask entry.
    bool askOkCancel(const std::string& text) override {
        add("ask: " + text);
        return m_answer;
    }
    void openWebAddress(const std::string& url) override { add("open: " + url); }
    void showDownload(const std::vector<ManifestFile>& files) override {
        add("download: " + std::to_string(files.size()) + " files");
    }
    std::vector<std::string> calls() {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    void add(std::string s) {
        // Calls are added on the check's worker and read by the test thread, so both sides take
        // the lock.
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(s));
    }
    bool m_answer;
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

TEST(UpdateCheck, FromTheManifestToWhatTheUserSees) {
    test::TempDir dir;
    auto serve = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir.file(name), std::ios::binary) << text;
    };
    serve("same.txt", "6.2\n<download>\n<end>\n");
    serve("web.txt", "6.3\nA new version is out.<link>https://example.org/get\n<download>\n<end>\n");
    // A file: link is not opened: the user is asked and says yes, but no open entry may follow.
    serve("file.txt", "6.3\nA new version is out.<link>file:///etc/passwd\n<download>\n<end>\n");
    serve("files.txt", "6.3\nNews\n<download>\nhttp://h/a\nDestDir:\nhttp://h/b\nDestDir:\\Data\n<end>\n");
    test::LocalServer server(dir.path().string());
    ASSERT_TRUE(server.ok());

    using V = std::vector<std::string>;
    const struct {
        const char* path;
        CheckForm form;
        bool answer;
        V calls;
    } cases[] = {
        {"/absent.txt", CheckForm::Manual, true, V{"busy", "idle", std::string("tip: ") + kMsgNetwork}},
        {"/nolength/web.txt", CheckForm::Manual, true, V{"busy", "idle", std::string("tip: ") + kMsgNetwork}},
        {"/absent.txt", CheckForm::Automatic, true, V{"busy", "idle"}},
        {"/same.txt", CheckForm::Manual, true, V{"busy", "idle", std::string("tip: ") + kMsgNoUpdates}},
        {"/same.txt", CheckForm::Automatic, true, V{"busy", "idle"}},
        {"/web.txt", CheckForm::Automatic, true,
         V{"busy", "idle", "ask: A new version is out.", "open: https://example.org/get"}},
        {"/web.txt", CheckForm::Manual, false, V{"busy", "idle", "ask: A new version is out."}},
        {"/file.txt", CheckForm::Manual, true, V{"busy", "idle", "ask: A new version is out."}},
        {"/files.txt", CheckForm::Manual, true, V{"busy", "idle", "ask: News", "download: 2 files"}},
        {"/files.txt", CheckForm::Manual, false, V{"busy", "idle", "ask: News"}},
    };
    for (const auto& c : cases) {
        // Each case gets its own view, so its list of calls starts empty.
        FakeView view(c.answer);
        // The result comes back on the worker here; the windows post it to their own thread.
        UpdateCheck check(view, [](std::function<void()> f) { f(); });
        // Against the installed 6.2, same.txt is equal and brings no offer, while the 6.3
        // manifests are newer and do.
        check.start(server.url(c.path), c.form, 6.2);
        check.join();
        EXPECT_EQ(view.calls(), c.calls) << c.path;
        EXPECT_FALSE(check.running());
    }
}

} // namespace
} // namespace clipmoth::options
