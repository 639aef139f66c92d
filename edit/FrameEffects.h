#pragma once
// Frame effects during conversion: ProcessFrame for a hook frame, and the handler of the
// transcoder's two video hooks, which gives every frame the effect values of its own job.
//
// Use (batch runner's owner):
//   edit::FrameEffects effects(texturePath);          // lives as long as the transcoder
//   effects.connect(events);                          // before transcoder.setEvents(events)
//   effects.clear();                                  // a new batch
//   effects.setTaskEffects(task, item);               // when a job is accepted (AddTask index)
//   ... transcoder.StartTask(n) ...
//
// Threads: setTaskEffects/removeTask/clear and the mirror switches are called on the owner's
// thread, also while jobs run; the hook handlers run on the transcoder's worker threads. The
// task table is guarded by m_tableLock; the old-film state and the random generator are touched
// only under m_frameLock (held for each whole frame; the transcoder also serialises its hooks).
#include "edit/Effects.h"
#include "edit/FastBMP.h"
#include "edit/OldFilm.h"
#include "media/Transcoder.h"
#include "sources/DVDItem.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace clipmoth::edit {

// The edited form of one picture, in place: the old-film pre-pass when values.oldFilm is not 0,
// then the effect chain. When the old-film state holds no scratch lines yet (no edit dialog has
// set them), they are made for values.oldFilm and this frame's width first.
void ProcessFrame(TFastBMP& frame, const EffectValues& values, MirrorSwitches switches, OldFilm& oldFilm);
// The same for a hook frame (24-bit BGR, top-down, rows padded to 4 bytes).
void ProcessFrame(media::HookFrame& frame, const EffectValues& values, MirrorSwitches switches,
                  OldFilm& oldFilm);

class FrameEffects {
public:
    // Owns an old-film state whose texture clip is opened from texturePath (normally
    // OldFilm::TexturePathIn(the program folder)) the first time a frame needs it, unless the
    // owner has opened one through oldFilm() before (to report a missing clip up front). An empty
    // path: old film without texture.
    explicit FrameEffects(std::string texturePath = {});
    // Shares the edit dialog's old-film state; not owned, must outlive this object. texturePath
    // as above, for when that state has no clip open yet.
    explicit FrameEffects(OldFilm& oldFilm, std::string texturePath = {});
    ~FrameEffects();
    FrameEffects(const FrameEffects&) = delete;
    FrameEffects& operator=(const FrameEffects&) = delete;

    // The effect values of a job, captured when it is accepted. task is the transcoder's task index.
    void setTaskEffects(int task, const EffectValues& values);
    void setTaskEffects(int task, const sources::TDVDItem& item) {
        setTaskEffects(task, EffectValues::fromItem(item));
    }
    void removeTask(int task);
    // Forgets every task (a new batch, or the transcoder's task list was cleared).
    void clear();
    // The values stored for a task; all 0 when it has none.
    EffectValues taskEffects(int task) const;

    // The edit dialog's mirror switches: they apply to every hooked job while one is down.
    void setMirrorSwitches(MirrorSwitches switches);
    MirrorSwitches mirrorSwitches() const;

    OldFilm& oldFilm() { return *m_oldFilm; }

    // Worker threads. Both hooks do the same: the frame gets its task's values; a frame of a
    // task without values, or whose values are all 0, is left as it is.
    void FFEncoderVideoInputHook(media::HookFrame& frame) { onVideoHook(frame); }
    void FFEncoderVideoOutputHook(media::HookFrame& frame) { onVideoHook(frame); }
    void onVideoHook(media::HookFrame& frame);

    // Points both hook callbacks of the events at this object.
    void connect(media::TranscoderEvents& events);

private:
    std::unique_ptr<OldFilm> m_ownOldFilm;
    OldFilm* m_oldFilm = nullptr;
    std::string m_texturePath;
    bool m_textureTried = false; // guarded by m_frameLock

    mutable std::mutex m_tableLock;
    std::map<int, EffectValues> m_tasks; // guarded by m_tableLock

    std::mutex m_frameLock;
    std::atomic<bool> m_flip{false};
    std::atomic<bool> m_mirror{false};
};

} // namespace clipmoth::edit
