#pragma once
// Paths below a folder that links cannot leave: every step is opened relative to the one before
// it with O_NOFOLLOW, so a link anywhere below the folder (to a folder or to a file) is refused
// instead of followed. The folder itself is opened once by its path; its own links are trusted.
#include "common/Result.h"

#include <string>
#include <string_view>
#include <vector>

namespace clipmoth::platform {

// An owned file descriptor, closed when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& o) noexcept : m_fd(o.release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) {
            reset();
            m_fd = o.release();
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset();

private:
    int m_fd = -1;
};

// The steps of a relative path written with "/", when it is plain: not empty, no leading "/",
// no empty, "." or ".." step, no control character. Empty when it is not.
std::vector<std::string> PlainSteps(std::string_view relative);

// Opens `folder` (a directory, followed if it is a link) for *at() calls.
Result<UniqueFd> OpenFolder(const std::string& folder);

// The folder that holds `relative` below `root`, and the last step's name. Each folder step is
// opened with O_NOFOLLOW; with `create`, missing folders are made (mode 0755). A step that is a
// link, or not a folder, is refused.
struct Parent {
    UniqueFd folder;
    std::string name;
};
Result<Parent> OpenParentBeneath(int root, std::string_view relative, bool create);

// Flushes a folder's entries (renames, new names) to the disk.
void SyncFolder(int folder);

} // namespace clipmoth::platform
