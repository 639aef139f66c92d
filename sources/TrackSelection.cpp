/*
 * Builds the track lists a window shows and writes the user's picks back into the current item.
 * Both directions share one numbering: in DVD mode entry 0 is "Disable" and stream i sits at entry
 * i + 1, so the handlers subtract one to find the stream. A change to this layout must be made on
 * both sides.
 */
#include "sources/TrackSelection.h"

#include <cstdio>
#include <cstring>

namespace clipmoth::sources {

namespace {

TrackChange afterChange(const TrackContext& context) {
    return context.dvdMode && !context.playerStopped ? TrackChange::ReopenPreview : TrackChange::Stored;
}

} // namespace

std::string TrackText(const std::string& language, int id) {
    // Without a NUL, find gives npos and the limit of 64 bytes applies, so the text and the hex id
    // fit in buf. Language "en" with id 128 gives "en[0x80]".
    std::string text = language.substr(0, std::min(language.find('\0'), size_t{64}));
    if (text == "???") text = kUnknownLanguage;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s[0x%X]", text.c_str(), static_cast<unsigned>(id));
    return buf;
}

TrackLists DvdTrackLists(const TDVDItem& item, bool restore) {
    const TitleBlock& b = item.titleBlock;
    TrackLists t;
    for (int i = 0; i < std::min(b.subtitleCount(), TitleBlock::kMaxSubtitles); ++i)
        t.subtitles.push_back(TrackText(b.subtitleLanguage(i), b.subtitleStreamId(i)));
    if (t.subtitles.empty())
        t.subtitles.push_back("N/A");
    else
        t.subtitles.insert(t.subtitles.begin(), "Disable");
    for (int i = 0; i < std::min(b.audioCount(), TitleBlock::kMaxAudio); ++i)
        t.audio.push_back(TrackText(b.audioLanguage(i), b.audioStreamId(i)));
    if (t.audio.empty()) {
        t.audio.push_back("N/A");
        t.audioSelection = -1;
    } else {
        t.audio.insert(t.audio.begin(), "Disable");
        t.audioSelection = 1;
    }
    t.subtitleSelection = 0;
    if (restore) {
        t.subtitleSelection = item.choice.subtitleListPos;
        // More than one entry means real streams; a lone "N/A" stays unselected whatever position
        // is stored.
        t.audioSelection = t.audio.size() > 1 ? item.choice.audioListPos : -1;
        t.deinterlace = item.choice.deinterlace;
    }
    return t;
}

TrackLists FileTrackLists(const TDVDItem* item) {
    TrackLists t;
    t.subtitles = {"Keep original", "Disable"};
    t.subtitleSelection = item ? item->choice.subtitleListPos : 0;
    t.audioEnabled = false;
    t.deinterlaceEnabled = false;
    return t;
}

TrackChange SubtitleChanged(SourceList& list, int position, const TrackContext& context) {
    TDVDItem* item = list.current();
    // While the window fills its lists, a selection event is not a user's choice and must not
    // overwrite the stored one.
    if (context.trackListFilling || list.empty() || !item || position < 0) return TrackChange::Ignored;
    item->choice.subtitleListPos = position;
    // In file mode only the position is kept; subtitleId stays as it was.
    if (!context.dvdMode) return TrackChange::Stored;
    const TitleBlock& b = item->titleBlock;
    // Position 2 takes stream 1; 0 or a position past the last stream stores id 0.
    item->choice.subtitleId =
        position >= 1 && position <= b.subtitleCount() ? b.subtitleStreamId(position - 1) : 0;
    return afterChange(context);
}

TrackChange AudioChanged(SourceList& list, int position, const TrackContext& context) {
    TDVDItem* item = list.current();
    if (context.trackListFilling || list.empty() || !item || position < 0) return TrackChange::Ignored;
    item->choice.audioListPos = position;
    if (!context.dvdMode) return TrackChange::Stored;
    const TitleBlock& b = item->titleBlock;
    if (position >= 1 && position <= b.audioCount()) {
        item->choice.audioId = b.audioStreamId(position - 1);
        const int channels = b.audioChannels(position - 1);
        // Only mono and stereo are kept as they are: a 6-channel stream is stored as 2.
        item->choice.audioChannels = channels == 1 || channels == 2 ? channels : 2;
    } else {
        item->choice.audioId = 0;
        item->choice.audioChannels = 0;
    }
    return afterChange(context);
}

TrackChange DeinterlaceChanged(SourceList& list, bool checked, const TrackContext& context) {
    TDVDItem* item = list.current();
    if (context.trackListFilling || list.empty() || !item) return TrackChange::Ignored;
    item->choice.deinterlace = checked;
    // Does not go through afterChange, so even a playing DVD preview is not re-opened.
    return TrackChange::Stored;
}

} // namespace clipmoth::sources
