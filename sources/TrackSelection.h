#pragma once
// The subtitle and audio track lists of the current item and their change handlers: what the
// lists show, which entry is selected, and what a choice stores in the item's DVD choice. The
// window fills its combo boxes from TrackLists with TrackListFilling set and calls the handlers;
// the handlers do nothing while that flag is set or the list is empty.
// Thread: the interface thread.
#include "sources/DVDItem.h"

#include <string>
#include <vector>

namespace clipmoth::sources {

struct TrackLists {
    std::vector<std::string> subtitles; // Subtitle_item
    int subtitleSelection = 0;
    std::vector<std::string> audio; // audiochannels_item
    int audioSelection = -1;        // -1: nothing selected
    bool audioEnabled = true;
    bool deinterlaceEnabled = true; // Deinterlace_check with its label
    bool deinterlace = false;
};

// "%s[0x%X]": the language text up to its first NUL and the stream id. A track without a
// language ("???") is named kUnknownLanguage, in the window's lists and the tool's listing alike.
constexpr const char* kUnknownLanguage = "Unknown";
std::string TrackText(const std::string& language, int id);

// DVD mode: one entry per subtitle and audio stream of the title, each list led by "Disable",
// or the single entry "N/A" without streams. After an import the first subtitle entry and the
// first audio stream are selected; on item selection (restore) the item's stored positions and
// its deinterlace flag.
TrackLists DvdTrackLists(const TDVDItem& item, bool restore);
// File mode: "Keep original" and "Disable" with the item's subtitle position (0 without an
// item); the audio list empty and disabled, the deinterlace box disabled.
TrackLists FileTrackLists(const TDVDItem* item);

// What a change means for the preview: only stored, or the preview re-opens with the new choice
// (DVD mode while the player is not stopped).
enum class TrackChange { Ignored, Stored, ReopenPreview };

struct TrackContext {
    bool trackListFilling = false;
    bool dvdMode = false;
    bool playerStopped = true;
};

// Subtitle_itemChange: subtitleListPos = position; subtitleId = the id of stream position - 1,
// 0 for "Disable".
TrackChange SubtitleChanged(SourceList& list, int position, const TrackContext& context);
// audiochannels_itemChange: audioListPos = position; for a stream its id and its channel count
// when 1 or 2, else 2; "Disable" stores audio id 0 and 0 channels (the title converts silent).
TrackChange AudioChanged(SourceList& list, int position, const TrackContext& context);
// Deinterlace_checkClick: stored only, never a re-open.
TrackChange DeinterlaceChanged(SourceList& list, bool checked, const TrackContext& context);

} // namespace clipmoth::sources
