// Termination requests reach the event loop as a signal, and leave the process's defaults behind.
#include "app/core/TerminationSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace clipmoth::app {
namespace {

void ensureApplication() {
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

sighandler_t disposition(int sig) {
    struct sigaction now {};
    ::sigaction(sig, nullptr, &now);
    return now.sa_handler;
}

TEST(TerminationSignals, EachRequestArrivesOnTheEventLoopAndTheDefaultsReturn) {
    ensureApplication();
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        std::signal(sig, SIG_DFL);
    {
        TerminationSignals termination;
        ASSERT_TRUE(termination.installed());
        std::vector<int> seen;
        QObject::connect(&termination, &TerminationSignals::received, [&](int sig) { seen.push_back(sig); });
        // Delivered to this process: without the handler it would end the test program here.
        for (int sig : {SIGTERM, SIGHUP, SIGINT})
            ASSERT_EQ(::raise(sig), 0);
        QElapsedTimer t;
        t.start();
        while (seen.size() < 3 && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(seen, (std::vector<int>{SIGTERM, SIGHUP, SIGINT}));

        // Only one instance holds the signals.
        TerminationSignals second;
        EXPECT_FALSE(second.installed());
    }
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        EXPECT_EQ(disposition(sig), SIG_DFL) << "signal " << sig;
}

TEST(TerminationSignals, AnInterruptIgnoredAtStartStaysIgnored) {
    ensureApplication();
    std::signal(SIGINT, SIG_IGN); // as in the background of a shell
    {
        TerminationSignals termination;
        ASSERT_TRUE(termination.installed());
        EXPECT_EQ(disposition(SIGINT), SIG_IGN);
        EXPECT_NE(disposition(SIGTERM), SIG_DFL);
    }
    EXPECT_EQ(disposition(SIGINT), SIG_IGN);
    std::signal(SIGINT, SIG_DFL);
}

} // namespace
} // namespace clipmoth::app
