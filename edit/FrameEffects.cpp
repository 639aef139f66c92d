#include "edit/FrameEffects.h"

namespace clipmoth::edit {

void ProcessFrame(TFastBMP& frame, const EffectValues& values, MirrorSwitches switches, OldFilm& oldFilm) {
    if (frame.empty()) return;
    if (values.oldFilm != 0) {
        // Without an edit dialog nobody has made the scratch lines yet: make them as the Old
        // Film slider would.
        if (oldFilm.scratchLines().empty()) oldFilm.RebuildScratchLines(values.oldFilm, frame.width);
        TFastBMP work = oldFilm.OldFilmPass(frame);
        ApplyEffectChain(work, values, switches, oldFilm.random());
        work.DrawTo(frame, 0, 0);
        return;
    }
    ApplyEffectChain(frame, values, switches, oldFilm.random());
}

void ProcessFrame(media::HookFrame& frame, const EffectValues& values, MirrorSwitches switches,
                  OldFilm& oldFilm) {
    if (frame.data == nullptr || frame.width <= 0 || frame.height <= 0) return;
    if (frame.stride == TFastBMP::strideFor(frame.width)) {
        // The hook frame is already in the working bitmap's layout: work on it directly.
        TFastBMP view = TFastBMP::Wrap(frame.data, frame.width, frame.height);
        ProcessFrame(view, values, switches, oldFilm);
        return;
    }
    TFastBMP copy = TFastBMP::CreateFromPixels(frame.data, frame.width, frame.height, frame.stride);
    ProcessFrame(copy, values, switches, oldFilm);
    copy.DrawTo(frame.data, frame.width, frame.height, frame.stride, 0, 0);
}

// One job's effect state. Its frames come one at a time (a job calls its hook from one thread
// at a time); the lock only makes sure of it.
struct FrameEffects::Job {
    Job(const EffectValues& v, MirrorSwitches s, SeedClock clock, std::shared_ptr<TextureClip> texture)
        : values(v), switches(s), oldFilm(clock, std::move(texture)) {}
    const EffectValues values;
    const MirrorSwitches switches;
    std::mutex lock;
    OldFilm oldFilm; // guarded by lock
};

FrameEffects::FrameEffects(std::shared_ptr<TextureClip> texture, std::string texturePath, SeedClock seedClock)
    : m_texture(texture ? std::move(texture) : std::make_shared<TextureClip>()),
      m_texturePath(std::move(texturePath)), m_seedClock(seedClock) {}

FrameEffects::~FrameEffects() = default;

void FrameEffects::setTaskEffects(int task, const EffectValues& values, MirrorSwitches switches) {
    auto state = std::make_shared<Job>(values, switches, m_seedClock, m_texture);
    std::lock_guard lock(m_tableLock);
    m_tasks[task] = std::move(state);
}

void FrameEffects::removeTask(int task) {
    std::lock_guard lock(m_tableLock);
    m_tasks.erase(task);
}

void FrameEffects::clear() {
    std::lock_guard lock(m_tableLock);
    m_tasks.clear();
}

std::shared_ptr<FrameEffects::Job> FrameEffects::job(int task) const {
    std::lock_guard lock(m_tableLock);
    auto it = m_tasks.find(task);
    return it == m_tasks.end() ? nullptr : it->second;
}

EffectValues FrameEffects::taskEffects(int task) const {
    const auto state = job(task);
    return state ? state->values : EffectValues{};
}

MirrorSwitches FrameEffects::taskSwitches(int task) const {
    const auto state = job(task);
    return state ? state->switches : MirrorSwitches{};
}

void FrameEffects::onVideoHook(media::HookFrame& frame) {
    // The job's state is kept alive by this reference even if its task is removed meanwhile.
    const auto state = job(frame.task);
    // A job without effects gets no hook; should one arrive anyway, its frames stay as they are.
    if (!state || (!state->values.any() && !state->switches.any())) return;
    // A missing clip leaves old film without its texture; scratches and speckle remain.
    if (state->values.oldFilm != 0) m_texture->openOnce(m_texturePath);
    std::lock_guard lock(state->lock);
    ProcessFrame(frame, state->values, state->switches, state->oldFilm);
}

void FrameEffects::connect(media::TranscoderEvents& events) {
    events.onVideoInputHook = [this](media::HookFrame& frame) { FFEncoderVideoInputHook(frame); };
    events.onVideoOutputHook = [this](media::HookFrame& frame) { FFEncoderVideoOutputHook(frame); };
}

} // namespace clipmoth::edit
