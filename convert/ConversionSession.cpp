/*
 * Builds the transcoder, the frame effects and the batch runner, joins them, and takes them down
 * in a safe order. Control goes from the session to the runner; the runner's calls to the view
 * pass through a hook that keeps the frame effects in step with the batch, and transcoder events
 * reach both the runner and the effects. The session itself holds no batch state: running() asks
 * the runner.
 */
#include "convert/ConversionSession.h"

namespace clipmoth::convert {

// Stands between the runner and the owner's view: every call goes through to the view; an
// accepted job first hands its effect values to the frame hooks.
class ConversionSession::ViewHook : public RunnerView {
public:
    ViewHook(RunnerView& view, edit::FrameEffects& effects) : m_view(view), m_effects(effects) {}

    void prepareForBatch() override {
        // Effect values of the previous batch are dropped before the view is told, so its handler
        // already sees the effects cleared.
        m_effects.clear();
        m_view.prepareForBatch();
    }
    void setBusy(bool busy) override { m_view.setBusy(busy); }
    void setRunButton(bool visible, bool enabled) override { m_view.setRunButton(visible, enabled); }
    void setCancelButton(bool visible, bool enabled) override { m_view.setCancelButton(visible, enabled); }
    void disableControls() override { m_view.disableControls(); }
    void restoreControls() override { m_view.restoreControls(); }
    void setProgressTimer(bool on) override { m_view.setProgressTimer(on); }
    void repaintList() override { m_view.repaintList(); }
    void showMessage(const std::string& text) override { m_view.showMessage(text); }
    void showWarning(const std::string& text, const std::string& reason) override {
        m_view.showWarning(text, reason);
    }
    void jobFailed(int task, const std::string& outputFile, const std::string& reason) override {
        m_view.jobFailed(task, outputFile, reason);
    }
    void jobAccepted(int task, const sources::TDVDItem& item) override {
        // The order matters: the job's effect values are in place before the view's handler runs.
        m_effects.setTaskEffects(task, item);
        m_view.jobAccepted(task, item);
    }
    void jobFinished(int task, int itemIndex, const std::string& outputFile) override {
        m_view.jobFinished(task, itemIndex, outputFile);
    }
    void completionAction(int finishedCount) override { m_view.completionAction(finishedCount); }
    void backToIdle() override { m_view.backToIdle(); }

private:
    RunnerView& m_view;
    edit::FrameEffects& m_effects;
};

// Members are initialised in the order the class declares them, so the effects exist before the
// view hook takes a reference to them. The hook also keeps a reference to the view, which must
// therefore outlive the session.
ConversionSession::ConversionSession(Dispatcher dispatcher, sources::SourceList& list,
                                     const profiles::Catalogue& catalogue, RunnerView& view,
                                     SessionOptions options)
    : m_transcoder(std::make_unique<media::Transcoder>(dispatcher)),
      m_effects(std::make_unique<edit::FrameEffects>(options.oldFilmClip, options.oldFilmTexture)),
      m_viewHook(std::make_unique<ViewHook>(view, *m_effects)) {
    RunnerEnvironment environment = std::move(options.environment);
    // Replaces any dispatcher the options carried. The transcoder has already been constructed
    // with this one, so the parameter can be moved from here.
    environment.dispatcher = std::move(dispatcher);
    m_runner =
        std::make_unique<BatchRunner>(*m_transcoder, list, catalogue, *m_viewHook, std::move(environment));
    // The runner and the effects both connect to this one object before it is moved into the
    // transcoder; it must not be used after that.
    media::TranscoderEvents events;
    m_runner->connect(events);
    m_effects->connect(events);
    m_transcoder->setEvents(std::move(events));
}

ConversionSession::~ConversionSession() {
    // The runner first (it waits for its helper), then the transcoder (it stops running jobs and
    // waits for them), and only then the frame effects their hooks call.
    m_runner.reset();
    // The transcoder is declared first, so without this reset it would be destroyed last, after
    // the effects that its running jobs still call.
    m_transcoder.reset();
}

void ConversionSession::run(const RunSettings& settings) {
    m_runner->run(settings);
}

void ConversionSession::cancel() {
    m_runner->cancel();
}

void ConversionSession::tick() {
    m_runner->tick();
}

bool ConversionSession::running() const {
    return m_runner->running();
}

} // namespace clipmoth::convert
