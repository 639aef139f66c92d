#include "edit/FrameEffects.h"

namespace clipmoth::edit {

void ProcessFrame(TFastBMP& frame, const EffectValues& values, MirrorSwitches switches, OldFilm& oldFilm) {
    if (frame.empty()) return;
    if (values.oldFilm != 0) {
        // Without an edit dialog nobody has made the scratch lines yet: make them as the Old
        // Film slider would.
        if (oldFilm.scratchLines().empty()) oldFilm.RebuildScratchLines(values.oldFilm, frame.width);
        TFastBMP work = oldFilm.OldFilmPass(frame);
        ApplyEffectChain(work, values, switches);
        work.DrawTo(frame, 0, 0);
        return;
    }
    ApplyEffectChain(frame, values, switches);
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

FrameEffects::FrameEffects(std::string texturePath)
    : m_ownOldFilm(std::make_unique<OldFilm>()), m_oldFilm(m_ownOldFilm.get()),
      m_texturePath(std::move(texturePath)) {}

FrameEffects::FrameEffects(OldFilm& oldFilm, std::string texturePath)
    : m_oldFilm(&oldFilm), m_texturePath(std::move(texturePath)) {}

FrameEffects::~FrameEffects() = default;

void FrameEffects::setTaskEffects(int task, const EffectValues& values) {
    std::lock_guard lock(m_tableLock);
    m_tasks[task] = values;
}

void FrameEffects::removeTask(int task) {
    std::lock_guard lock(m_tableLock);
    m_tasks.erase(task);
}

void FrameEffects::clear() {
    std::lock_guard lock(m_tableLock);
    m_tasks.clear();
}

EffectValues FrameEffects::taskEffects(int task) const {
    std::lock_guard lock(m_tableLock);
    auto it = m_tasks.find(task);
    return it == m_tasks.end() ? EffectValues{} : it->second;
}

void FrameEffects::setMirrorSwitches(MirrorSwitches switches) {
    m_flip.store(switches.flip);
    m_mirror.store(switches.mirror);
}

MirrorSwitches FrameEffects::mirrorSwitches() const {
    return MirrorSwitches{m_flip.load(), m_mirror.load()};
}

void FrameEffects::onVideoHook(media::HookFrame& frame) {
    const EffectValues values = taskEffects(frame.task);
    // A job without effects gets no hook; should one arrive anyway, its frames stay as they
    // are (the mirror switches only apply to jobs with effects).
    if (!values.any()) return;
    std::lock_guard lock(m_frameLock);
    if (values.oldFilm != 0 && !m_texturePath.empty() && !m_textureTried && !m_oldFilm->textureOpen()) {
        m_textureTried = true;
        // A missing clip leaves old film without its texture; scratches and speckle remain.
        (void)m_oldFilm->openTexture(m_texturePath);
    }
    ProcessFrame(frame, values, mirrorSwitches(), *m_oldFilm);
}

void FrameEffects::connect(media::TranscoderEvents& events) {
    events.onVideoInputHook = [this](media::HookFrame& frame) { FFEncoderVideoInputHook(frame); };
    events.onVideoOutputHook = [this](media::HookFrame& frame) { FFEncoderVideoOutputHook(frame); };
}

} // namespace clipmoth::edit
