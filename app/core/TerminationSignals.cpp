#include "app/core/TerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace clipmoth::app {

namespace {

// The handler may only write: the signal's number goes through a pipe to the event loop.
int g_pipe[2] = {-1, -1};
std::array<int, 3> g_handled = {SIGTERM, SIGHUP, SIGINT};
std::array<bool, 3> g_installed = {};

extern "C" void onTerminationSignal(int sig) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (g_pipe[0] >= 0) return; // another instance holds the signals
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    for (size_t i = 0; i < g_handled.size(); ++i) {
        struct sigaction old {};
        ::sigaction(g_handled[i], nullptr, &old);
        // A program started with SIGINT ignored (in the background of a shell) keeps it so.
        if (g_handled[i] == SIGINT && old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = onTerminationSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        g_installed[i] = ::sigaction(g_handled[i], &sa, nullptr) == 0;
    }
}

TerminationSignals::~TerminationSignals() {
    if (!m_notifier) return;
    for (size_t i = 0; i < g_handled.size(); ++i)
        if (g_installed[i]) {
            std::signal(g_handled[i], SIG_DFL);
            g_installed[i] = false;
        }
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TerminationSignals::readPending() {
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1)
        emit received(byte);
}

} // namespace clipmoth::app
