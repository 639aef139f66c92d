/*
 * Carries a DVD source from its choice in the menu to a filled title list, and keeps the track
 * lists and the current locator in step with the selected item. The choose methods only store a
 * path in the shared run state; load reads it, imports with or without a dispatcher, and both ways
 * end in finishLoad. Later track changes go through the sources functions, whose result decides in
 * afterTrackChange what is refreshed. The view must be set before load does anything.
 */
#include "app/core/DvdLoad.h"

#include "profiles/ApplyProfile.h"

#include <filesystem>

namespace clipmoth::app {

namespace {

// The caption of the box that says a source holds no titles.
constexpr const char* kNoTitlesCaption = "Message";

} // namespace

DvdLoad::DvdLoad(DvdContext context) : m_ctx(context) {}

DvdLoad::~DvdLoad() = default;

std::string DvdLoad::buildSourceMenu(std::vector<std::string> drives) {
    m_drives = std::move(drives);
    // The first drive becomes the source at once, so a load without a further choice has a path;
    // with no drives the path is cleared.
    m_ctx.run.dvdSourcePath = m_drives.empty() ? std::string() : m_drives.front();
    return m_ctx.run.dvdSourcePath;
}

void DvdLoad::chooseDrive(const std::string& drive) {
    m_ctx.run.dvdSourcePath = drive;
}

void DvdLoad::chooseFolder() {
    if (!m_view) return;
    std::error_code ec;
    // The remembered folder may be gone since, for instance after a disc was unmounted; the dialog
    // then gets an empty start. The error_code overload keeps a failed check from throwing.
    const std::string start = !m_lastFolder.empty() && std::filesystem::is_directory(m_lastFolder, ec)
                                  ? m_lastFolder
                                  : std::string();
    std::string chosen;
    if (!m_view->askFolder(start, chosen) || chosen.empty()) return;
    // A folder source is stored with a trailing slash: "/media/VIDEO_TS" becomes
    // "/media/VIDEO_TS/". The empty check above must come first, as back() on an empty string is
    // undefined.
    if (chosen.back() != '/') chosen += '/';
    m_ctx.run.dvdSourcePath = chosen;
    m_lastFolder = chosen;
}

void DvdLoad::chooseIsoFile() {
    if (!m_view) return;
    std::string chosen;
    if (!m_view->askIsoFile(chosen) || chosen.empty()) return;
    m_ctx.run.dvdSourcePath = chosen;
}

void DvdLoad::setDispatcher(Dispatcher dispatcher) {
    m_async = std::make_unique<sources::AsyncDvdImport>(std::move(dispatcher));
}

void DvdLoad::cancelLoad() {
    // Both import paths are served: the direct import polls this flag through its cancelled
    // callback, while the asynchronous one is told to stop after the title in hand.
    m_cancelled = true;
    if (m_async) m_async->stopAfterTitle();
}

// Called back by the import once it knows the title count. The answer is read back from the
// settings, so a dismissed question falls back to the stored mode. With 12 titles the progress
// range is 12 for all titles and 1 otherwise.
bool DvdLoad::chooseMode(int count) {
    m_view->hideWait();
    if (!m_ctx.settings.loadDvdTip()) {
        // Confirmed choices are stored at once and apply to this import.
        if (auto answer = m_view->askLoadMode(m_ctx.settings.loadDvdMode())) {
            m_ctx.settings.setLoadDvdMode(answer->allTitles);
            m_ctx.settings.setLoadDvdTip(answer->dontShowAgain);
        }
    }
    const bool all = m_ctx.settings.loadDvdMode();
    m_cancelled = false;
    m_view->showProgress(all ? count : 1);
    m_progressShown = true;
    return all;
}

bool DvdLoad::load() {
    if (!m_view || loading()) return false;
    sources::SourceList& list = m_ctx.list;
    if (sources::DvdImportAsksFirst(list) && !m_ctx.messages.askYesNo("Tip", sources::kDvdReplaceQuestion))
        return false;

    m_view->enterBusy();
    // The resolved index is written back to the run state, so the profile applied to the new items
    // and the one recorded there are the same.
    const int profileIndex = m_ctx.run.profileIndex = m_ctx.catalogue.resolveIndex(m_ctx.run.profileIndex);
    const profiles::TFormat& profile = m_ctx.catalogue.at(profileIndex);
    m_progressShown = false;
    auto chooser = [this](int count) { return chooseMode(count); };
    auto progress = [this](int position, int, const std::string& text) { m_view->setProgress(position, text); };

    // The result means different things on the two paths: here it is what start returned, and the
    // outcome arrives later through onFinished; below it is finishLoad's answer on whether the
    // list changed. The callbacks hold this, so the object has to outlive a running import.
    if (m_async) {
        sources::DvdImportEvents events;
        events.chooseMode = chooser;
        events.progress = progress;
        events.prepareItem = profiles::ProfileForNewItems(profile, profileIndex, true);
        events.onFinished = [this](const sources::DvdImportResult& result) {
            finishLoad(result);
            if (loadFinished) loadFinished();
        };
        return m_async->start(m_ctx.library, m_ctx.run.dvdSourcePath, list, std::move(events), m_prober);
    }
    sources::DvdImportOptions options;
    options.chooseMode = chooser;
    options.progress = progress;
    options.cancelled = [this] { return m_cancelled; };
    options.probe = m_prober;
    options.prepareItem = profiles::ProfileForNewItems(profile, profileIndex, true);
    const bool changed = finishLoad(sources::ImportDvdTitles(m_ctx.library, m_ctx.run.dvdSourcePath, list, options));
    // Raised after finishLoad on both paths, so a listener already finds the list, the locator and
    // the track lists up to date. It is raised for a source without titles too.
    if (loadFinished) loadFinished();
    return changed;
}

bool DvdLoad::finishLoad(const sources::DvdImportResult& result) {
    m_lastImport = result;
    sources::SourceList& list = m_ctx.list;
    if (m_lastImport.noTitles) {
        m_view->leaveBusy();
        m_ctx.messages.show(kNoTitlesCaption, sources::kNoDvdTitlesMessage, Messages::Kind::Information);
        return false;
    }
    m_view->leaveBusy();
    // The progress display is opened only in chooseMode, so it is closed only if that ran during
    // this load.
    if (m_progressShown) m_view->closeProgress();
    if (list.empty()) {
        // Titles were counted but none could be read: the list stays empty, in DVD mode.
        m_view->showListEmpty();
        fillTrackLists(false);
        return true;
    }
    // The selection has to come first: currentItemLocator and fillTrackLists both work on the
    // list's current item.
    list.setCurrentIndex(0);
    m_view->showListReady();
    m_ctx.run.currentLocator = currentItemLocator();
    m_ctx.run.currentLength = list.at(0).source.durationUs;
    fillTrackLists(false);
    return true;
}

std::string DvdLoad::currentItemLocator() {
    const sources::TDVDItem* item = m_ctx.list.current();
    if (!item || !m_ctx.list.dvdMode()) return {};
    return sources::ItemLocatorText(*item, m_ctx.run.dvdSourcePath, 1);
}

void DvdLoad::fillTrackLists(bool restore) {
    const sources::TDVDItem* item = m_ctx.list.current();
    const sources::TrackLists lists =
        m_ctx.list.dvdMode() && item ? sources::DvdTrackLists(*item, restore) : sources::FileTrackLists(item);
    // Filling the lists in the view can fire their change handlers, which would look like a choice
    // by the user. The flag reaches those handlers through trackContext. The earlier value is put
    // back instead of false, so a fill nested in another does not end the outer one's guard.
    const bool wasFilling = m_ctx.panel.trackListFilling();
    m_ctx.panel.setTrackListFilling(true);
    if (m_view) m_view->showTrackLists(lists, item != nullptr);
    m_ctx.panel.setTrackListFilling(wasFilling);
}

void DvdLoad::currentItemChosen() {
    if (m_ctx.list.dvdMode()) m_ctx.run.currentLocator = currentItemLocator();
    // Passes true where a fresh load passes false: the item may already carry track choices.
    fillTrackLists(true);
}

sources::TrackContext DvdLoad::trackContext() const {
    return {m_ctx.panel.trackListFilling(), m_ctx.list.dvdMode(), m_ctx.run.playerStopped};
}

void DvdLoad::afterTrackChange(sources::TrackChange change) {
    // An ignored change must leave no trace: no new locator, no repaint and no callbacks.
    if (change == sources::TrackChange::Ignored) return;
    if (m_ctx.list.dvdMode()) m_ctx.run.currentLocator = currentItemLocator();
    m_ctx.list.notifyChanged(m_ctx.list.currentIndex()); // the list repaints the row
    if (choiceChanged) choiceChanged();
    if (change == sources::TrackChange::ReopenPreview && reopenPreview) reopenPreview();
}

void DvdLoad::subtitleChanged(int position) {
    afterTrackChange(sources::SubtitleChanged(m_ctx.list, position, trackContext()));
}

void DvdLoad::audioChanged(int position) {
    afterTrackChange(sources::AudioChanged(m_ctx.list, position, trackContext()));
}

void DvdLoad::deinterlaceClicked(bool check) {
    // Stored only: the preview takes it with its next open.
    if (sources::DeinterlaceChanged(m_ctx.list, check, trackContext()) == sources::TrackChange::Ignored)
        return;
    // Unlike afterTrackChange, this neither notifies the list nor reopens the preview.
    if (m_ctx.list.dvdMode()) m_ctx.run.currentLocator = currentItemLocator();
    if (choiceChanged) choiceChanged();
}

} // namespace clipmoth::app
