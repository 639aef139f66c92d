#pragma once
// The update tests' HTTP server: update_server.py on a free 127.0.0.1 port, serving one folder,
// stopped when the object goes.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace clipmoth::test {

class LocalServer {
public:
    explicit LocalServer(const std::string& root) {
        // The tests talk to 127.0.0.1 directly, whatever proxy the machine has.
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
        int out[2];
        if (::pipe(out) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            const std::string script = std::string(CLIPMOTH_SOURCE_DIR) + "/tests/options/update_server.py";
            ::execlp("python3", "python3", script.c_str(), root.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(out[1]);
        FILE* f = ::fdopen(out[0], "r");
        char line[32] = {};
        if (f && std::fgets(line, sizeof line, f)) m_port = std::atoi(line);
        if (f) std::fclose(f);
    }
    ~LocalServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    bool ok() const { return m_port > 0; }
    // "http://127.0.0.1:PORT" followed by `path` (which starts with "/").
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

} // namespace clipmoth::test
