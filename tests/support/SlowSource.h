#pragma once
// A source that is slow to open, as a disc spinning up or a share across the network is: a named
// pipe that hands out a real file's bytes only some time after a reader opened it. Whatever opens
// it waits at least that long for the first bytes, as the player's probe does.
//
// Thread: the writer runs on a thread of its own and never blocks for good: it gives up when the
// source is destroyed, whether or not a reader came or took everything.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace clipmoth::test {

class SlowSource {
public:
    // A pipe at fifo that delivers the bytes of file delay after a reader opens it.
    SlowSource(std::string fifo, const std::string& file, std::chrono::milliseconds delay)
        : m_path(std::move(fifo)) {
        std::ifstream in(file, std::ios::binary);
        m_bytes.assign(std::istreambuf_iterator<char>(in), {});
        EXPECT_FALSE(m_bytes.empty()) << file;
        EXPECT_EQ(::mkfifo(m_path.c_str(), 0600), 0) << m_path;
        // A reader that closes early must not end the test program.
        std::signal(SIGPIPE, SIG_IGN);
        m_writer = std::thread([this, delay] { write(delay); });
    }
    ~SlowSource() {
        m_stop = true;
        m_writer.join();
        ::unlink(m_path.c_str());
    }
    SlowSource(const SlowSource&) = delete;
    SlowSource& operator=(const SlowSource&) = delete;

    const std::string& path() const { return m_path; }

private:
    void write(std::chrono::milliseconds delay) {
        using namespace std::chrono_literals;
        int fd = -1;
        // Without a reader a non-blocking open fails (ENXIO): wait for one.
        while (!m_stop && (fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0)
            std::this_thread::sleep_for(2ms);
        if (fd < 0) return;
        const auto until = std::chrono::steady_clock::now() + delay;
        while (!m_stop && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(2ms);
        size_t done = 0;
        while (!m_stop && done < m_bytes.size()) {
            const ssize_t n = ::write(fd, m_bytes.data() + done, m_bytes.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else if (n < 0 && errno == EAGAIN) {
                std::this_thread::sleep_for(2ms); // the pipe is full: the reader is not reading now
            } else {
                break; // the reader went away
            }
        }
        ::close(fd);
    }

    std::string m_path;
    std::vector<char> m_bytes;
    std::atomic<bool> m_stop{false};
    std::thread m_writer;
};

} // namespace clipmoth::test
