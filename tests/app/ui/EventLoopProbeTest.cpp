// The latency probe the window tests rely on: it must see a blocked interface thread, or every
// "stays under the limit" assertion built on it would pass on a frozen window.
#include "tests/support/EventLoopProbe.h"
#include "tests/app/ui/WindowTestSupport.h"

#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace clipmoth::app {
namespace {

TEST(EventLoopProbe, SeesABlockedLoopAndNotAnIdleOne) {
    window_test::Application();
    test::EventLoopProbe probe;
    QElapsedTimer idle;
    idle.start();
    ASSERT_TRUE(window_test::WaitFor([&] { return idle.elapsed() > 150; }));
    EXPECT_LT(probe.longestGapMs(), test::EventLoopProbe::kLimitMs) << "an idle loop";

    probe.reset();
    bool blocked = false;
    QTimer::singleShot(10, [&] {
        QThread::msleep(120);
        blocked = true;
    });
    ASSERT_TRUE(window_test::WaitFor([&] { return blocked; }));
    EXPECT_GE(probe.longestGapMs(), 110) << "a call that blocks the loop for 120 ms";
}

} // namespace
} // namespace clipmoth::app
