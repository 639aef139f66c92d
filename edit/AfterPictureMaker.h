#pragma once
// The edit dialog's "after" picture and the thread it is made on. The session asks for the after
// picture of its working frame (shared, read and never written by either side) with a copy of the
// effect values, flip and mirror, the crop and the small size a dragged slider previews at, and
// gets the picture back on its own thread through the dispatcher, with the continuation it gave.
// The newest request wins: one not yet started is replaced by the next (values typed quickly
// queue no work), and the answer to an older one is dropped with its continuation. Answers pass
// through a slot that holds one.
//
// The preview's old-film state (scratch lines, random generator, the texture's scaling scratch)
// is used by the pictures made here, so it belongs to the worker: the owner changes it through
// the calls below, which the worker runs in the order they were made among the pictures asked
// for (a call made after a request runs after that request's picture, or before the request
// that replaced it). So the state draws the same sequence as when every picture was made at once.
//
// Without a dispatcher (the tests of the session's logic, the benchmarks) every request and every
// change of the old-film state runs at once on the caller's thread, and a continuation runs
// before the request returns.
//
// Thread: the owner's thread (the interface thread in the program) for every public call and
// every continuation. The old-film state belongs to the worker (with no dispatcher, to the
// owner); its texture clip is shared and guards itself. m_lock guards m_pending, m_pendingId,
// m_before, m_after and m_stop.
#include "common/Dispatcher.h"
#include "edit/EditGeometry.h"
#include "edit/Effects.h"
#include "edit/FastBMP.h"
#include "edit/NewestAnswer.h"
#include "edit/OldFilm.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace clipmoth::edit {

struct AfterRequest {
    std::shared_ptr<const TFastBMP> frame; // the full-size working frame
    std::optional<CropRect> crop;          // frame pixels, inside the frame and not empty
    // Not 0: the (cropped) picture is first shrunk to this size (a slider is being dragged).
    int shrinkWidth = 0, shrinkHeight = 0;
    EffectValues values;
    MirrorSwitches mirror;
};

struct AfterAnswer {
    uint64_t request = 0;
    TFastBMP picture;
    bool shrunk = false; // made on the small copy
};

// The after picture of a request, made with that old-film state: the crop, the small copy, then
// the effect chain.
AfterAnswer MakeAfterPicture(const AfterRequest& request, OldFilm& oldFilm);

class AfterPictureMaker {
public:
    using Then = NewestAnswer<AfterAnswer>::Then;

    // seedClock: what the old-film generator reseeds from (null: the processor's counter).
    explicit AfterPictureMaker(Dispatcher dispatcher, SeedClock seedClock = nullptr);
    ~AfterPictureMaker();
    AfterPictureMaker(const AfterPictureMaker&) = delete;
    AfterPictureMaker& operator=(const AfterPictureMaker&) = delete;

    void make(AfterRequest request, Then then);
    // The answer on its way, if any, is dropped; a request not yet started is not made.
    void cancel();
    // A picture asked for and not yet arrived (always false without a dispatcher).
    bool waiting() const { return m_answers.waiting(); }
    // Pictures made (replaced requests are not), for checks and logs.
    uint64_t made() const { return m_made; }

    // ---- the old-film state, in order with the pictures ----
    void rebuildScratchLines(int oldFilm, int frameWidth);
    // Opens the texture clip unless it is open.
    void openTexture(const std::string& fileName);
    void rewindTexture();
    // The state itself: the owner reads or changes it here only when there is no dispatcher, and
    // its texture clip (which guards itself) at any time.
    OldFilm& oldFilm() { return m_oldFilm; }

private:
    using Change = std::function<void(OldFilm&)>;

    void change(Change c);
    void loop(); // the worker

    Dispatcher m_dispatch;
    OldFilm m_oldFilm;

    NewestAnswer<AfterAnswer> m_answers;

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::optional<AfterRequest> m_pending;
    uint64_t m_pendingId = 0;
    std::vector<Change> m_before; // run before the pending request (or alone when there is none)
    std::vector<Change> m_after;  // asked for after the pending request: run after it
    bool m_stop = false;
    std::atomic<uint64_t> m_made{0};
    std::thread m_thread; // started with a dispatcher
};

} // namespace clipmoth::edit
