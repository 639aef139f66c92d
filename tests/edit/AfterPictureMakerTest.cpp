// The after picture made on a worker: only the newest request is made and answered, a late
// answer and a cancelled one are dropped, the frame is shared and given back, and the old-film
// state changes in the order they were asked for among the pictures, so that the worker draws
// the same scratches as pictures made at once.
#include "edit/AfterPictureMaker.h"

#include "edit/EffectTable.h"
#include "media/EventQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace clipmoth::edit {
namespace {

bool sameBitmap(const TFastBMP& a, const TFastBMP& b) {
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.rows[size_t(y)], b.rows[size_t(y)], size_t(3 * a.width)) != 0) return false;
    return true;
}

// A picture whose every pixel differs from its neighbours, so that each effect shows.
std::shared_ptr<const TFastBMP> pattern(int width, int height) {
    auto bmp = std::make_shared<TFastBMP>(TFastBMP::CreateBlank(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = bmp->pixel(x, y);
            p[0] = uint8_t(x * 7 + y), p[1] = uint8_t(x ^ y), p[2] = uint8_t(y * 3 + x / 5);
        }
    return bmp;
}

uint32_t fixedClock() {
    return 0x5eed;
}

AfterRequest request(const std::shared_ptr<const TFastBMP>& frame, EffectValues values) {
    AfterRequest r;
    r.frame = frame;
    r.values = values;
    return r;
}

// Runs the queue until nothing is on its way.
bool settle(media::EventQueue& queue, const AfterPictureMaker& maker) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        queue.waitAndRun(std::chrono::milliseconds(10));
        if (!maker.waiting() && queue.runPending() == 0) return true;
    }
    return false;
}

TEST(AfterPictureMakerTest, OnlyTheNewestRequestIsMadeAndAnswered) {
    media::EventQueue queue;
    AfterPictureMaker maker(queue.dispatcher());
    const auto large = pattern(1920, 1080);
    EffectValues heavy;
    heavy.blur = 10;
    heavy.emboss = 1;
    std::vector<int> answered; // the brightness of each answer's request
    auto note = [&](AfterAnswer&) {};
    // A heavy picture, then values typed while it is made: one brightness after another.
    maker.make(request(large, heavy), note);
    EffectValues typed = heavy;
    for (int b = 1; b <= 10; ++b) {
        typed.brightness = b * 10;
        maker.make(request(large, typed), [&, b](AfterAnswer& a) {
            answered.push_back(b * 10);
            EXPECT_FALSE(a.shrunk);
        });
    }
    EXPECT_TRUE(maker.waiting());
    ASSERT_TRUE(settle(queue, maker));
    // The first may have been under way; of the typed values only the last is made.
    EXPECT_LE(maker.made(), 2u);
    EXPECT_EQ(answered, std::vector<int>{100});
    EXPECT_EQ(large.use_count(), 1); // the worker holds no frame once it answered

    // The picture answered is the newest values', as made at once; cropped and shrunk too.
    AfterPictureMaker atOnce(Dispatcher{});
    AfterRequest small = request(large, typed);
    small.crop = CropRect{100, 50, 1100, 650};
    small.shrinkWidth = 365;
    small.shrinkHeight = 219;
    TFastBMP shown, expected;
    bool shrunk = false;
    maker.make(request(large, typed), [&](AfterAnswer& a) { shown = std::move(a.picture); });
    atOnce.make(request(large, typed), [&](AfterAnswer& a) { expected = std::move(a.picture); });
    ASSERT_TRUE(settle(queue, maker));
    EXPECT_EQ(shown.width, 1920);
    EXPECT_TRUE(sameBitmap(shown, expected));
    maker.make(small, [&](AfterAnswer& a) {
        shown = std::move(a.picture);
        shrunk = a.shrunk;
    });
    atOnce.make(small, [&](AfterAnswer& a) { expected = std::move(a.picture); });
    ASSERT_TRUE(settle(queue, maker));
    EXPECT_TRUE(shrunk);
    EXPECT_EQ(shown.width, 365);
    EXPECT_TRUE(sameBitmap(shown, expected));

    // Cancelled: neither the one under way nor the one waiting is answered.
    bool late = false;
    maker.make(request(large, heavy), [&](AfterAnswer&) { late = true; });
    maker.make(request(large, typed), [&](AfterAnswer&) { late = true; });
    maker.cancel();
    EXPECT_FALSE(maker.waiting());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    queue.runPending();
    ASSERT_TRUE(settle(queue, maker));
    EXPECT_FALSE(late);
}

// Scratch lines live across pictures and are rebuilt between them: the worker's pictures are the
// ones made at once for the same calls, also where the lines were rebuilt while a request was
// waiting, whether a newer request then replaced it or not.
TEST(AfterPictureMakerTest, OldFilmChangesKeepTheirOrderAmongThePictures) {
    const auto frame = pattern(640, 360);
    const auto large = pattern(1920, 1080);
    EffectValues film;
    film.oldFilm = 12;
    EffectValues moreFilm;
    moreFilm.oldFilm = 25;
    EffectValues heavy; // draws no random number and leaves the scratch lines alone
    heavy.blur = 10;

    AfterPictureMaker atOnce(Dispatcher{}, fixedClock);
    std::vector<TFastBMP> expected;
    auto keep = [](std::vector<TFastBMP>& into) {
        return [&into](AfterAnswer& a) { into.push_back(std::move(a.picture)); };
    };
    atOnce.rebuildScratchLines(film.oldFilm, frame->width);
    for (int i = 0; i < 3; ++i)
        atOnce.make(request(frame, film), keep(expected));
    atOnce.make(request(large, heavy), [](AfterAnswer&) {});
    atOnce.rebuildScratchLines(moreFilm.oldFilm, frame->width);
    atOnce.make(request(frame, moreFilm), keep(expected));
    atOnce.make(request(frame, moreFilm), keep(expected));
    ASSERT_EQ(atOnce.oldFilm().scratchLines().size(), 6u);
    atOnce.make(request(large, heavy), [](AfterAnswer&) {});
    atOnce.make(request(frame, moreFilm), keep(expected));
    atOnce.rebuildScratchLines(film.oldFilm, frame->width);
    atOnce.make(request(frame, film), keep(expected));

    media::EventQueue queue;
    AfterPictureMaker maker(queue.dispatcher(), fixedClock);
    std::vector<TFastBMP> shown;
    maker.rebuildScratchLines(film.oldFilm, frame->width);
    for (int i = 0; i < 3; ++i) {
        maker.make(request(frame, film), keep(shown));
        ASSERT_TRUE(settle(queue, maker));
    }
    // While the heavy picture is made: one old-film picture asked for, the lines rebuilt, and the
    // picture asked for again, which replaces the first: the rebuild comes before it.
    maker.make(request(large, heavy), [](AfterAnswer&) {});
    maker.make(request(frame, film), keep(shown));
    maker.rebuildScratchLines(moreFilm.oldFilm, frame->width);
    maker.make(request(frame, moreFilm), keep(shown));
    ASSERT_TRUE(settle(queue, maker));
    maker.make(request(frame, moreFilm), keep(shown));
    ASSERT_TRUE(settle(queue, maker));
    // While the heavy picture is made: a picture asked for, then the lines rebuilt: the rebuild
    // comes after that picture.
    maker.make(request(large, heavy), [](AfterAnswer&) {});
    maker.make(request(frame, moreFilm), keep(shown));
    maker.rebuildScratchLines(film.oldFilm, frame->width);
    ASSERT_TRUE(settle(queue, maker));
    maker.make(request(frame, film), keep(shown));
    ASSERT_TRUE(settle(queue, maker));

    ASSERT_EQ(shown.size(), expected.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(sameBitmap(shown[i], expected[i]));
    }
    // The lines drift from picture to picture: the pictures differ.
    EXPECT_FALSE(sameBitmap(expected[0], expected[1]));
}

} // namespace
} // namespace clipmoth::edit
