// The player's demultiplexing thread: reads the source into the packet queues and carries out
// the seeks (a new serial for everything read after one).
#include "media/PlayerSession.h"

#include <chrono>
#include <thread>

namespace clipmoth::media {

namespace {

using namespace std::chrono_literals;

// The demuxer reads ahead until every stream has this many packets queued, or all of them
// together this many bytes.
constexpr size_t kEnoughVideoPackets = 25;
constexpr size_t kEnoughAudioPackets = 50;
constexpr size_t kMaxPacketBytes = 15 * 1024 * 1024;
// A seek reads at most this many packets on to find the key frame before its time.
constexpr int kMaxReadAheadPackets = 20000;

} // namespace

void PlayerSession::demuxLoop() {
    av::PacketPtr pkt = av::makePacket();
    while (!aborted) {
        std::unique_lock lock(mutex);
        if (seekPending) {
            applySeek(lock);
            continue;
        }
        const bool videoEnough = videoIndex < 0 || videoPackets.size() >= kEnoughVideoPackets;
        const bool audioEnough = audioIndex < 0 || audioPackets.size() >= kEnoughAudioPackets;
        if (demuxEnded || packetBytes > kMaxPacketBytes || (videoEnough && audioEnough)) {
            packetsCv.wait_for(lock, 10ms);
            continue;
        }
        lock.unlock();
        const int ret = av_read_frame(input.get(), pkt.get());
        lock.lock();
        if (seekPending) {
            // Read before the seek: of no use any more.
            av_packet_unref(pkt.get());
            continue;
        }
        const int s = serial.load();
        if (ret < 0) {
            if (ret == AVERROR(EAGAIN)) {
                lock.unlock();
                std::this_thread::sleep_for(5ms);
                continue;
            }
            // The end, or a read error: what was read plays out.
            demuxEnded = true;
            if (videoIndex >= 0) videoPackets.push_back({nullptr, s, serialDropBeforeUs});
            if (audioIndex >= 0) audioPackets.push_back({nullptr, s, serialDropBeforeUs});
            lock.unlock();
            packetsCv.notify_all();
            continue;
        }
        std::deque<PacketItem>* queue = nullptr;
        if (pkt->stream_index == videoIndex)
            queue = &videoPackets;
        else if (pkt->stream_index == audioIndex)
            queue = &audioPackets;
        if (!queue) {
            av_packet_unref(pkt.get());
            continue;
        }
        av::PacketPtr item = av::makePacket();
        av_packet_move_ref(item.get(), pkt.get());
        packetBytes += static_cast<size_t>(item->size);
        queue->push_back({std::move(item), s, serialDropBeforeUs});
        lock.unlock();
        packetsCv.notify_all();
    }
}

void PlayerSession::applySeek(std::unique_lock<std::mutex>& lock) {
    seekPending = false;
    const int64_t target = seekTargetUs;
    const int flags = seekFlags;
    const int64_t id = seekRequested;
    lock.unlock();
    const int64_t ts = target + startTimeUs;
    int ret;
    std::vector<av::PacketPtr> ahead; // read by the seek, queued first
    if ((flags & kSeekAnyFrame) && videoIndex >= 0) {
        ret = seekToKeyFrameBefore(target, id, ahead);
    } else if (flags & kSeekAnyFrame) {
        ret = avformat_seek_file(input.get(), -1, INT64_MIN, ts, ts, 0);
        if (ret < 0) ret = avformat_seek_file(input.get(), -1, INT64_MIN, ts, INT64_MAX, 0);
    } else {
        // The key frame at or after the time; past the last one, the one before.
        ret = avformat_seek_file(input.get(), -1, ts, ts, INT64_MAX, 0);
        if (ret < 0) ret = avformat_seek_file(input.get(), -1, INT64_MIN, ts, INT64_MAX, 0);
    }
    lock.lock();
    // A newer request came while this one read ahead: that one is handled instead.
    if (seekPending) return;
    const int s = serial.load() + 1;
    serial = s;
    videoPackets.clear();
    audioPackets.clear();
    packetBytes = 0;
    demuxEnded = false;
    wallValid = false;
    frozenValid = false;
    // The first packet of the new serial carries where its pictures start.
    serialDropBeforeUs = (flags & kSeekAnyFrame) && ret >= 0 ? target : INT64_MIN;
    for (av::PacketPtr& p : ahead) {
        packetBytes += static_cast<size_t>(p->size);
        auto& queue = p->stream_index == videoIndex ? videoPackets : audioPackets;
        queue.push_back({std::move(p), s, serialDropBeforeUs});
    }
    seekHandled = id;
    seekHandledSerial = s;
    lock.unlock();
    packetsCv.notify_all();
    framesCv.notify_all();
    stateCv.notify_all();
    lock.lock();
}

bool PlayerSession::readToKeyFrame(int64_t targetUs, bool anyTime, int64_t id,
                                   std::vector<av::PacketPtr>& ahead) {
    ahead.clear();
    const AVRational tb = input->streams[videoIndex]->time_base;
    av::PacketPtr pkt = av::makePacket();
    for (int packets = 0; packets < kMaxReadAheadPackets && !aborted; ++packets) {
        if (packets % 64 == 0) {
            std::lock_guard lock(mutex);
            if (seekRequested != id) break; // a newer request: this one is of no use
        }
        const int ret = av_read_frame(input.get(), pkt.get());
        if (ret == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(5ms);
            continue;
        }
        if (ret < 0) break;
        if (pkt->stream_index == audioIndex) {
            // Sound from before the time is cut off by its decoder; what follows plays.
            ahead.push_back(av::makePacket());
            av_packet_move_ref(ahead.back().get(), pkt.get());
            continue;
        }
        if (pkt->stream_index != videoIndex) {
            av_packet_unref(pkt.get());
            continue;
        }
        const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        const bool late = !anyTime && ts != AV_NOPTS_VALUE && TimeUs(ts, tb) - startTimeUs > targetUs;
        if ((pkt->flags & AV_PKT_FLAG_KEY) && !late) {
            ahead.push_back(av::makePacket());
            av_packet_move_ref(ahead.back().get(), pkt.get());
            return true;
        }
        av_packet_unref(pkt.get());
        // A picture after the time came before any key frame: the next key frame is too late.
        if (late) break;
    }
    ahead.clear();
    return false;
}

int PlayerSession::seekToKeyFrameBefore(int64_t targetUs, int64_t id, std::vector<av::PacketPtr>& ahead) {
    auto superseded = [&] {
        std::lock_guard lock(mutex);
        return aborted || seekRequested != id;
    };
    // Where the container has an index the first seek lands on the key frame before the time.
    // Without one (MPEG-TS, MPEG-PS, DVD titles) it lands on any packet near the time, before or
    // after it: the first key frame from there must lie at or before the time, else the search
    // starts again further back (µs).
    int64_t from = targetUs;
    for (const int64_t back :
         {int64_t(0), int64_t(1000000), int64_t(4000000), int64_t(16000000), int64_t(64000000)}) {
        if (back > 0 && from == 0) break;
        from = std::max<int64_t>(0, targetUs - back);
        const int64_t ts = from + startTimeUs;
        int ret = avformat_seek_file(input.get(), -1, INT64_MIN, ts, ts, 0);
        if (ret < 0) ret = avformat_seek_file(input.get(), -1, INT64_MIN, ts, INT64_MAX, 0);
        if (ret >= 0 && readToKeyFrame(targetUs, false, id, ahead)) return ret;
        if (superseded()) return -1;
    }
    // From the first byte: its first key frame, whatever its time (the pictures before the time
    // are decoded and left out). A seek to the start time by time lands after the first key frame
    // where that picture is decoded before the pictures shown earlier (B-frames), as in H.264
    // MPEG-TS; formats that cannot seek by bytes seek by time.
    int ret = av_seek_frame(input.get(), -1, 0, AVSEEK_FLAG_BYTE);
    if (ret < 0) ret = avformat_seek_file(input.get(), -1, INT64_MIN, startTimeUs, startTimeUs, 0);
    if (ret >= 0) readToKeyFrame(targetUs, true, id, ahead);
    return ret;
}
} // namespace clipmoth::media
