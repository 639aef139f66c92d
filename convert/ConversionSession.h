#pragma once
// One conversion session: the transcoder, the frame-effect hookup and the batch runner, wired
// together once. The main window (and the command-line tool) creates one for the run, implements
// RunnerView, and forwards the convert and cancel buttons and the one-second timer to it.
//
//   ConversionSession session(dispatcher, list, catalogue, view);
//   session.run(settings);   // RUN_ButtonClick
//   session.cancel();        // cancel_ButtonClick
//   session.tick();          // Timer1Timer, while view.setProgressTimer(true) holds
//
// Threads: created, driven and destroyed on the owner's (interface) thread. Nothing here blocks
// that thread for long: opening the inputs and checking each job's pipeline, trying DVD chapters
// and waiting for cancelled jobs run on a helper thread, and the transcoder's jobs on worker
// threads. Their results and the transcoder's progress and termination events come back as calls
// posted through the dispatcher the owner supplies, which must run them on the owner's thread in
// the order posted; every RunnerView call is made from inside such a call or from run/cancel/tick.
// Between run() and the view's setBusy(false) the batch is being built: the window shows its busy
// state and must not change the list; a second run() meanwhile is ignored. The frame effects run
// on the transcoder's worker threads with the values, flip and mirror captured when each job was
// accepted, each job with an effect state of its own.
#include "common/Dispatcher.h"
#include "convert/BatchRunner.h"
#include "convert/RunnerView.h"
#include "edit/FrameEffects.h"
#include "edit/OldFilm.h"
#include "media/Transcoder.h"
#include "profiles/Format.h"
#include "sources/DVDItem.h"

#include <memory>
#include <string>

namespace clipmoth::convert {

struct SessionOptions {
    RunnerEnvironment environment; // processor count, clock, DVD chapter test; dispatcher ignored
    // The edit dialog's old-film texture clip, which plays on from its preview into the jobs;
    // null: the session keeps a clip of its own.
    std::shared_ptr<edit::TextureClip> oldFilmClip;
    // The old-film texture clip ("Data/oldfilm.dat" of the program folder), opened when a job
    // first needs it if the old-film state has none open. Empty: no texture.
    std::string oldFilmTexture;
};

class ConversionSession {
public:
    ConversionSession(Dispatcher dispatcher, sources::SourceList& list, const profiles::Catalogue& catalogue,
                      RunnerView& view, SessionOptions options = {});
    ~ConversionSession(); // stops running jobs and waits for them and for the helper thread
    ConversionSession(const ConversionSession&) = delete;
    ConversionSession& operator=(const ConversionSession&) = delete;

    // The convert button. Ignored while a batch is being built, runs or is being cancelled.
    void run(const RunSettings& settings);
    // The cancel button: jobs stop, items not finished go back to 0; no completion action.
    void cancel();
    // The progress timer, every second while it is on.
    void tick();

    // True from run() until the batch's final event (also when it turned out to have no job).
    bool running() const;

    BatchRunner& runner() { return *m_runner; }
    const BatchRunner& runner() const { return *m_runner; }
    edit::FrameEffects& effects() { return *m_effects; }
    media::Transcoder& transcoder() { return *m_transcoder; }

private:
    class ViewHook;
    std::unique_ptr<media::Transcoder> m_transcoder;
    std::unique_ptr<edit::FrameEffects> m_effects;
    std::unique_ptr<ViewHook> m_viewHook;
    std::unique_ptr<BatchRunner> m_runner;
};

} // namespace clipmoth::convert
