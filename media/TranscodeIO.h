#pragma once
// Where a job's muxer writes: a temporary file beside the output, created exclusively, that
// becomes the output file only when the job succeeds (linked or renamed without replacing
// anything), and is removed otherwise; or, for checking a job before it runs, a sink that
// keeps nothing. Owned by one job, on its worker thread.
#include "common/Result.h"

#include <memory>
#include <string>

struct AVIOContext;

namespace clipmoth::media {

class OutputSink {
public:
    // The temporary file "<fileName>.XXXXXX.part". Fails when fileName already exists.
    static Result<std::unique_ptr<OutputSink>> createFile(const std::string& fileName);
    // Removes the temporary files of this program left in a folder by processes that ended
    // without cleaning up (killed, a power cut): marked as ours, locked by no one, and not just
    // written. Returns how many it removed.
    static int removeStaleParts(const std::string& folder);
    // Writes are counted and dropped; seeks are followed, so muxers that rewrite their header work.
    static std::unique_ptr<OutputSink> createDiscard();
    ~OutputSink(); // removes the temporary file unless commit() succeeded
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    AVIOContext* io() const { return m_io; }
    // The temporary file's name ("" for the discard sink): a muxer that reads back what it wrote
    // (MP4's fast start moves its index to the front) opens this, not the final name.
    const std::string& tempName() const { return m_tempName; }
    // Flushes and gives the file its final name; never replaces an existing file.
    Result<void> commit();
    // Closes and removes the temporary file.
    void discard();
    // The bytes written so far (flushed first); for the discard sink, what it counted.
    int64_t size();

private:
    OutputSink() = default;
    static int writePacket(void* opaque, uint8_t* buf, int size); // non-const in this FFmpeg
    static int64_t seek(void* opaque, int64_t offset, int whence);
    bool allocate();
    void closeFile();

    AVIOContext* m_io = nullptr;
    int m_fd = -1;
    bool m_discard = false;
    int64_t m_pos = 0;  // discard sink: current position
    int64_t m_size = 0; // discard sink: bytes "written"
    std::string m_finalName;
    std::string m_tempName;
    bool m_committed = false;
};

} // namespace clipmoth::media
