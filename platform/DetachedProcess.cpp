/*
 * Starts a program by forking twice: the middle process opens a new session, forks the real one
 * and exits at once, so the caller reaps it while the program runs on. A close-on-exec pipe tells
 * a successful exec from a failed one.
 */
#include "platform/DetachedProcess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace clipmoth::platform {

bool StartDetached(const std::string& program, const std::vector<std::string>& args, std::string* error) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The grandchild reports a failed exec through this pipe; a successful exec closes it empty.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    pid_t child = ::fork();
    if (child < 0) {
        if (error) *error = std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (child == 0) {
        ::close(fds[0]);
        ::setsid();
        pid_t grandchild = ::fork();
        // _exit, not exit, so handlers and buffered output copied by the fork do not run or appear
        // twice.
        if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
        ::execv(program.c_str(), argv.data());
        int err = errno;
        (void)!::write(fds[1], &err, sizeof err);
        _exit(127);
    }
    ::close(fds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t n;
    do {
        // Ends only when no write end is left, which is why ours is closed first: 0 bytes mean the
        // exec succeeded, a whole int is its errno.
        n = ::read(fds[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    ::close(fds[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (error) *error = "could not start a process";
        return false;
    }
    if (n == static_cast<ssize_t>(sizeof err)) {
        if (error) *error = std::strerror(err);
        return false;
    }
    return true;
}

} // namespace clipmoth::platform
