#pragma once
// Frame effects during conversion: ProcessFrame for a hook frame, and the handler of the
// transcoder's two video hooks, which gives every frame the effect values of its own job.
//
// Use (batch runner's owner):
//   edit::FrameEffects effects(texture, texturePath);  // lives as long as the transcoder
//   effects.connect(events);                           // before transcoder.setEvents(events)
//   effects.clear();                                   // a new batch
//   effects.setTaskEffects(task, item);                // when a job is accepted (AddTask index)
//   ... transcoder.StartTask(n) ...
//
// Threads: setTaskEffects/removeTask/clear are called on the owner's thread, also while jobs
// run; the hook handlers run on the transcoder's worker threads, the hooks of different jobs at
// the same time. Each job has an effect state of its own (its values, flip and mirror, scratch
// lines and random generator), used by its frames one at a time; the only thing the jobs share
// is the texture clip's one sequence, which has its own lock. The task table is guarded by
// m_tableLock, held only to look a job up.
#include "edit/Effects.h"
#include "edit/FastBMP.h"
#include "edit/OldFilm.h"
#include "media/Transcoder.h"
#include "sources/DVDItem.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace clipmoth::edit {

// The edited form of one picture, in place: the old-film pre-pass when values.oldFilm is not 0,
// then the effect chain; both draw their random numbers from oldFilm.random(). When the old-film
// state holds no scratch lines yet (no edit dialog has set them), they are made for
// values.oldFilm and this frame's width first.
void ProcessFrame(TFastBMP& frame, const EffectValues& values, MirrorSwitches switches, OldFilm& oldFilm);
// The same for a hook frame (24-bit BGR, top-down, rows of any stride).
void ProcessFrame(media::HookFrame& frame, const EffectValues& values, MirrorSwitches switches,
                  OldFilm& oldFilm);

class FrameEffects {
public:
    // texture: the old-film texture clip the jobs share (the edit dialog's, so that the clip plays
    // on from the preview); null: one of this object's own. texturePath: what is opened the
    // first time a job needs the clip and it is not open yet (normally
    // OldFilm::TexturePathIn(the program folder)); empty: old film without texture. seedClock:
    // what the jobs' generators seed from (null: the monotonic clock).
    explicit FrameEffects(std::shared_ptr<TextureClip> texture = nullptr, std::string texturePath = {},
                          SeedClock seedClock = nullptr);
    explicit FrameEffects(std::string texturePath) : FrameEffects(nullptr, std::move(texturePath)) {}
    ~FrameEffects();
    FrameEffects(const FrameEffects&) = delete;
    FrameEffects& operator=(const FrameEffects&) = delete;

    // The effect values, flip and mirror of a job, captured when it is accepted; the job gets a
    // fresh old-film state and generator. task is the transcoder's task index.
    void setTaskEffects(int task, const EffectValues& values, MirrorSwitches switches = {});
    void setTaskEffects(int task, const sources::TDVDItem& item) {
        setTaskEffects(task, EffectValues::fromItem(item), MirrorSwitches::fromItem(item));
    }
    void removeTask(int task);
    // Forgets every task (a new batch, or the transcoder's task list was cleared).
    void clear();
    // The values stored for a task; all 0 (switches up) when it has none.
    EffectValues taskEffects(int task) const;
    MirrorSwitches taskSwitches(int task) const;

    TextureClip& texture() { return *m_texture; }

    // Worker threads. Both hooks do the same: the frame gets its task's values; a frame of a
    // task without values, or whose values are all 0 with flip and mirror up, is left as it is.
    void FFEncoderVideoInputHook(media::HookFrame& frame) { onVideoHook(frame); }
    void FFEncoderVideoOutputHook(media::HookFrame& frame) { onVideoHook(frame); }
    void onVideoHook(media::HookFrame& frame);

    // Points both hook callbacks of the events at this object.
    void connect(media::TranscoderEvents& events);

private:
    struct Job;
    std::shared_ptr<Job> job(int task) const;

    std::shared_ptr<TextureClip> m_texture;
    std::string m_texturePath;
    SeedClock m_seedClock;

    mutable std::mutex m_tableLock;
    std::map<int, std::shared_ptr<Job>> m_tasks; // guarded by m_tableLock
};

} // namespace clipmoth::edit
