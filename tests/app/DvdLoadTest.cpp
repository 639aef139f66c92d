// The DVD button, the source menu and the track lists without windows: a recording view answers
// the dialogs, a stand-in library lists the titles and a stand-in probe opens them.
#include "app/core/DvdLoad.h"

#include "media/DvdLocator.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace clipmoth::app {
namespace {

using sources::TDVDItem;
using sources::TitleBlock;

// Titles as the library would fill their blocks: duration, chapters, audio (id, channels,
// language) and subtitles (id, language).
struct FakeTitle {
    double seconds = 10;
    int chapters = 2;
    std::vector<std::tuple<int, int, std::string>> audio = {{0x80, 2, "English"}, {0x81, 6, "German"}};
    std::vector<std::pair<int, std::string>> subtitles = {{0x20, "English"}};
    bool readable = true;
};

class FakeLibrary : public sources::DvdTitleLibrary {
public:
    int EnumDVDTitles(const std::string& path) override {
        enumerated.push_back(path);
        const auto it = discs.find(path);
        return it == discs.end() ? 0 : static_cast<int>(it->second.size());
    }
    bool ReadDVDTitle(int index, TDVDItem& item) override {
        item.titleBlock.clear();
        const FakeTitle& t = discs.at(enumerated.back()).at(static_cast<size_t>(index));
        if (!t.readable) return false;
        TitleBlock& b = item.titleBlock;
        b.setTitleDuration(t.seconds);
        b.setPictureWidth(720);
        b.setPictureHeight(576);
        b.setChapterCount(t.chapters);
        b.setAudioCount(static_cast<int>(t.audio.size()));
        for (size_t i = 0; i < t.audio.size(); ++i) {
            b.setAudioStreamId(static_cast<int>(i), std::get<0>(t.audio[i]));
            b.setAudioChannels(static_cast<int>(i), std::get<1>(t.audio[i]));
            b.setAudioLanguage(static_cast<int>(i), std::get<2>(t.audio[i]));
        }
        b.setSubtitleCount(static_cast<int>(t.subtitles.size()));
        for (size_t i = 0; i < t.subtitles.size(); ++i) {
            b.setSubtitleStreamId(static_cast<int>(i), t.subtitles[i].first);
            b.setSubtitleLanguage(static_cast<int>(i), t.subtitles[i].second);
        }
        return true;
    }
    std::map<std::string, std::vector<FakeTitle>> discs;
    std::vector<std::string> enumerated;
};

class RecordingMessages : public Messages {
public:
    void show(const std::string& caption, const std::string& text, Kind) override {
        shown.push_back(caption + ": " + text);
    }
    bool askYesNo(const std::string& caption, const std::string& text) override {
        shown.push_back(caption + "? " + text);
        return answer;
    }
    std::vector<std::string> shown;
    bool answer = true;
};

// Records what the window is told and answers the dialogs.
class RecordingView : public DvdView {
public:
    explicit RecordingView(PanelBinding& panel) : m_panel(panel) {}

    std::optional<LoadModeAnswer> askLoadMode(bool allTitles) override {
        asked.push_back(allTitles);
        return loadMode;
    }
    bool askFolder(const std::string& start, std::string& chosen) override {
        folderStarts.push_back(start);
        chosen = folder;
        return !folder.empty();
    }
    bool askIsoFile(std::string& chosen) override {
        chosen = iso;
        return !iso.empty();
    }
    void enterBusy() override { calls.push_back("busy"); }
    void leaveBusy() override { calls.push_back("idle"); }
    void hideWait() override { calls.push_back("hideWait"); }
    void showProgress(int maximum) override { calls.push_back("progress " + std::to_string(maximum)); }
    void setProgress(int position, const std::string& text) override {
        progress.push_back(std::to_string(position) + " " + text);
        if (onProgress) onProgress();
    }
    void closeProgress() override { calls.push_back("closeProgress"); }
    void showListReady() override { calls.push_back("ready"); }
    void showListEmpty() override { calls.push_back("empty"); }
    void showTrackLists(const sources::TrackLists& l, bool on) override {
        EXPECT_TRUE(m_panel.trackListFilling()) << "the lists are filled with change events ignored";
        lists = l;
        enabled = on;
        ++filled;
    }

    std::optional<LoadModeAnswer> loadMode;
    std::vector<bool> asked;
    std::string folder, iso;
    std::vector<std::string> folderStarts;
    std::vector<std::string> calls;
    std::vector<std::string> progress;
    std::function<void()> onProgress;
    sources::TrackLists lists;
    bool enabled = false;
    int filled = 0;

private:
    PanelBinding& m_panel;
};

class DvdLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto loaded = profiles::Catalogue::load(test::SourceDir() + "data/format.dat");
        ASSERT_TRUE(loaded);
        catalogue = std::move(*loaded);
        library.discs["/dev/sr0"] = {FakeTitle{}, FakeTitle{30, 3}, FakeTitle{5, 1, {}, {}}};
        dvd.setView(&view);
        dvd.setProber([this](const std::string& locator) {
            probed.push_back(locator);
            sources::TitleProbe p;
            p.opened = p.hasVideo = p.hasAudio = true;
            p.videoBitRate = 5000000;
            p.frameRate = 25;
            p.aspectText = "1.333";
            p.sampleRate = 48000;
            p.channels = 2;
            return p;
        });
        dvd.reopenPreview = [this] { ++reopened; };
        dvd.choiceChanged = [this] { ++changed; };
        dvd.buildSourceMenu({"/dev/sr0", "/dev/sr1"});
    }

    // A list of two video files, as the file import leaves it.
    void addFiles() {
        for (const char* name : {"/v/a.mp4", "/v/b.mkv"}) {
            auto it = sources::SourceList::createItem();
            it->source.sourceName = name;
            list.append(std::move(it));
        }
        list.setCurrentIndex(0);
    }

    test::TempDir dir;
    Settings settings{dir.path().string() + "/"};
    profiles::Catalogue catalogue;
    sources::SourceList list;
    RunState run;
    PanelBinding panel{list};
    RecordingMessages messages;
    FakeLibrary library;
    RecordingView view{panel};
    DvdLoad dvd{{settings, catalogue, list, run, panel, messages, library}};
    std::vector<std::string> probed;
    int reopened = 0;
    int changed = 0;
};

TEST_F(DvdLoadTest, SourceMenuSetsTheSourceOnly) {
    EXPECT_EQ(dvd.source(), "/dev/sr0");
    EXPECT_EQ(run.dvdSourcePath, "/dev/sr0");
    dvd.chooseDrive("/dev/sr1");
    EXPECT_EQ(dvd.source(), "/dev/sr1");

    // A folder gets its trailing slash and becomes the last folder; the browser starts there
    // while it exists. Cancelling changes nothing.
    view.folder = dir.path().string();
    dvd.chooseFolder();
    EXPECT_EQ(dvd.source(), dir.path().string() + "/");
    EXPECT_EQ(dvd.lastFolder(), dir.path().string() + "/");
    view.folder.clear();
    dvd.chooseFolder();
    EXPECT_EQ(dvd.source(), dir.path().string() + "/");
    EXPECT_EQ(view.folderStarts, (std::vector<std::string>{"", dir.path().string() + "/"}));
    view.iso = "/discs/film.iso";
    dvd.chooseIsoFile();
    EXPECT_EQ(dvd.source(), "/discs/film.iso");
    view.iso.clear();
    dvd.chooseIsoFile();
    EXPECT_EQ(dvd.source(), "/discs/film.iso");
    EXPECT_TRUE(library.enumerated.empty()) << "choosing never loads";
    EXPECT_TRUE(list.empty());

    // Without drives the source starts empty, and the DVD button finds no titles.
    EXPECT_EQ(dvd.buildSourceMenu({}), "");
    EXPECT_EQ(dvd.source(), "");
}

TEST_F(DvdLoadTest, AnswerNoOrNoTitlesLeaveTheFilesAlone) {
    addFiles();
    messages.answer = false;
    EXPECT_FALSE(dvd.load());
    EXPECT_EQ(messages.shown, std::vector<std::string>{"Tip? " + std::string(sources::kDvdReplaceQuestion)});
    EXPECT_TRUE(library.enumerated.empty()) << "the library is not asked";
    EXPECT_TRUE(view.calls.empty());

    messages.answer = true;
    messages.shown.clear();
    dvd.chooseDrive("/dev/sr1"); // no disc
    EXPECT_FALSE(dvd.load());
    EXPECT_EQ(messages.shown,
              (std::vector<std::string>{"Tip? " + std::string(sources::kDvdReplaceQuestion),
                                        "Message: No DVD title(s) found. Maybe not a valid DVD."}));
    EXPECT_EQ(view.calls, (std::vector<std::string>{"busy", "idle"}));
    EXPECT_TRUE(view.asked.empty());
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.at(1).source.sourceName, "/v/b.mkv");
    EXPECT_FALSE(list.dvdMode());
}

TEST_F(DvdLoadTest, LoadsEveryTitleOrTheMainMovieAsTheDialogSays) {
    addFiles();
    // First load: the dialog offers the stored mode (all titles); the person picks the main movie
    // and not to be asked again. That applies at once and is stored.
    view.loadMode = LoadModeAnswer{false, true};
    ASSERT_TRUE(dvd.load());
    EXPECT_EQ(view.asked, std::vector<bool>{true});
    EXPECT_FALSE(settings.loadDvdMode());
    EXPECT_TRUE(settings.loadDvdTip());
    ASSERT_EQ(list.count(), 1);
    EXPECT_TRUE(list.dvdMode());
    EXPECT_EQ(list.at(0).choice.titleNumber, 2);
    EXPECT_EQ(list.at(0).output.outputName, "_Title2");
    EXPECT_TRUE(list.at(0).checked);
    // The main movie's progress says "1 / 1" on every pass.
    EXPECT_EQ(view.progress, std::vector<std::string>(3, "1 Add: 1 / 1"));
    EXPECT_EQ(view.calls,
              (std::vector<std::string>{"busy", "hideWait", "progress 1", "idle", "closeProgress", "ready"}));
    EXPECT_EQ(list.currentIndex(), 0);
    EXPECT_EQ(run.currentLocator, "opendvd:/dev/sr0|Title=2,FromChapter=1,ToChapter=3,AudioID=128,"
                                  "SubtitleID=0,AudioChannels=2,Deinterlace=0");
    EXPECT_EQ(run.currentLength, 30'000'000);
    // The probe read the title from its first chapter with the first audio stream, stereo.
    EXPECT_EQ(probed,
              std::vector<std::string>{"opendvd:/dev/sr0|Title=2,FromChapter=1,ToChapter=3,AudioID=128,"
                                       "SubtitleID=0,AudioChannels=2,Deinterlace=0"});
    // The track lists: "Disable" first, the first audio stream selected.
    EXPECT_EQ(view.lists.subtitles, (std::vector<std::string>{"Disable", "English[0x20]"}));
    EXPECT_EQ(view.lists.audio, (std::vector<std::string>{"Disable", "English[0x80]", "German[0x81]"}));
    EXPECT_EQ(view.lists.subtitleSelection, 0);
    EXPECT_EQ(view.lists.audioSelection, 1);
    EXPECT_TRUE(view.enabled);
    EXPECT_FALSE(panel.trackListFilling());

    // Second load: not asked, the stored mode (main movie) applies; a list of titles is replaced
    // without a question.
    messages.shown.clear();
    view.calls.clear();
    view.progress.clear();
    settings.setLoadDvdMode(true);
    ASSERT_TRUE(dvd.load());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(view.asked.size(), 1u);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(view.progress, (std::vector<std::string>{"0 Add: 0 / 3", "1 Add: 1 / 3", "2 Add: 2 / 3"}));
    EXPECT_EQ(view.calls[2], "progress 3");
    // Only the longest title starts checked; a title without audio or subtitles gets "N/A".
    EXPECT_FALSE(list.at(0).checked);
    EXPECT_TRUE(list.at(1).checked);
    EXPECT_EQ(list.at(2).choice.audioId, 0);
    EXPECT_EQ(list.at(2).choice.audioChannels, 0);
    list.setCurrentIndex(2);
    dvd.currentItemChosen();
    EXPECT_EQ(view.lists.subtitles, std::vector<std::string>{"N/A"});
    EXPECT_EQ(view.lists.audio, std::vector<std::string>{"N/A"});
    EXPECT_EQ(view.lists.audioSelection, -1);
    EXPECT_EQ(run.currentLocator, "opendvd:/dev/sr0|Title=3,FromChapter=1,ToChapter=1,AudioID=0,"
                                  "SubtitleID=0,AudioChannels=0,Deinterlace=0");
}

TEST_F(DvdLoadTest, ClosingTheDialogKeepsTheStoredModeAndCancelStopsAfterTheTitleInHand) {
    settings.setLoadDvdMode(true);
    view.loadMode.reset(); // sys_max
    view.onProgress = [this] {
        if (view.progress.size() == 2) dvd.cancelLoad();
    };
    ASSERT_TRUE(dvd.load());
    EXPECT_TRUE(settings.loadDvdMode());
    EXPECT_FALSE(settings.loadDvdTip()) << "nothing written";
    EXPECT_TRUE(dvd.lastImport().cancelled);
    ASSERT_EQ(list.count(), 2) << "the titles added so far stay";
    EXPECT_EQ(view.calls.back(), "ready");

    // The next import starts with the flag cleared.
    view.onProgress = nullptr;
    ASSERT_TRUE(dvd.load());
    EXPECT_EQ(list.count(), 3);
    EXPECT_FALSE(dvd.lastImport().cancelled);
}

TEST_F(DvdLoadTest, TitlesThatCannotBeReadLeaveAnEmptyDvdList) {
    library.discs["/dev/sr0"] = {FakeTitle{10, 1, {}, {}, false}, FakeTitle{10, 1, {}, {}, false}};
    settings.setLoadDvdTip(true);
    ASSERT_TRUE(dvd.load());
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(list.dvdMode());
    EXPECT_EQ(view.calls.back(), "empty");
    EXPECT_FALSE(view.enabled);
    EXPECT_TRUE(run.currentLocator.empty());
}

TEST_F(DvdLoadTest, TrackChoicesGoIntoTheItemAndReopenAPlayingPreview) {
    settings.setLoadDvdTip(true);
    settings.setLoadDvdMode(true);
    ASSERT_TRUE(dvd.load());
    TDVDItem& first = list.at(0);
    struct Step {
        const char* what;
        int position;
        bool playing;
        int subtitleId, audioId, channels;
        int reopens;
    } steps[] = {
        {"subtitle", 1, false, 0x20, 0x80, 2, 0}, // stored only while stopped
        {"audio", 2, false, 0x20, 0x81, 2, 0},    // six channels are stored as two
        {"subtitle", 0, true, 0, 0x81, 2, 1},     // "Disable" while playing: re-opened
        {"audio", 1, true, 0, 0x80, 2, 2},        {"audio", 0, true, 0, 0, 0, 3}, // "Disable": no sound
    };
    for (const Step& s : steps) {
        run.playerStopped = !s.playing;
        if (std::string(s.what) == "subtitle")
            dvd.subtitleChanged(s.position);
        else
            dvd.audioChanged(s.position);
        EXPECT_EQ(first.choice.subtitleId, s.subtitleId) << s.what << " " << s.position;
        EXPECT_EQ(first.choice.audioId, s.audioId) << s.what << " " << s.position;
        EXPECT_EQ(first.choice.audioChannels, s.channels) << s.what << " " << s.position;
        EXPECT_EQ(reopened, s.reopens) << s.what << " " << s.position;
    }
    EXPECT_EQ(first.choice.subtitleListPos, 0);
    EXPECT_EQ(first.choice.audioListPos, 0);
    // The deinterlace box is stored and never re-opens; the locator carries every choice.
    dvd.subtitleChanged(1);
    dvd.audioChanged(2);
    dvd.deinterlaceClicked(true);
    EXPECT_EQ(reopened, 5);
    EXPECT_EQ(changed, 8) << "every stored choice reaches the preview";
    EXPECT_TRUE(first.choice.deinterlace);
    EXPECT_EQ(run.currentLocator, "opendvd:/dev/sr0|Title=1,FromChapter=1,ToChapter=2,AudioID=129,"
                                  "SubtitleID=32,AudioChannels=2,Deinterlace=1");

    // While the program fills the lists, changes reach nothing.
    panel.setTrackListFilling(true);
    dvd.subtitleChanged(0);
    dvd.audioChanged(1);
    panel.setTrackListFilling(false);
    EXPECT_EQ(first.choice.subtitleId, 0x20);
    EXPECT_EQ(first.choice.audioId, 0x81);

    // Another title and back: the lists show each title's own choice.
    list.setCurrentIndex(1);
    dvd.currentItemChosen();
    EXPECT_EQ(view.lists.subtitleSelection, 0);
    EXPECT_FALSE(view.lists.deinterlace);
    list.setCurrentIndex(0);
    dvd.currentItemChosen();
    EXPECT_EQ(view.lists.subtitleSelection, 1);
    EXPECT_EQ(view.lists.audioSelection, 2);
    EXPECT_TRUE(view.lists.deinterlace);
}

TEST_F(DvdLoadTest, FileModeListsOnlyStoreTheSubtitleChoice) {
    addFiles();
    run.playerStopped = false;
    dvd.fillTrackLists(false);
    EXPECT_EQ(view.lists.subtitles, (std::vector<std::string>{"Keep original", "Disable"}));
    EXPECT_TRUE(view.lists.audio.empty());
    EXPECT_FALSE(view.lists.audioEnabled);
    EXPECT_FALSE(view.lists.deinterlaceEnabled);
    EXPECT_TRUE(view.enabled);
    dvd.subtitleChanged(1);
    EXPECT_EQ(list.at(0).choice.subtitleListPos, 1);
    EXPECT_EQ(list.at(0).choice.subtitleId, 0);
    EXPECT_EQ(reopened, 0) << "files never re-open";
    EXPECT_TRUE(run.currentLocator.empty());
    list.clear();
    dvd.fillTrackLists(false);
    EXPECT_FALSE(view.enabled);
}

} // namespace
} // namespace clipmoth::app
