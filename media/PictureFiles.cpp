/*
 * Turns an Image into the bytes of a picture file in memory, and puts such bytes on disk under a
 * name not yet in use. The two encoders return a string and touch no file, so a failed encoding
 * leaves nothing behind on disk. Writing goes through a partial file beside the target, which gets
 * its final name once its contents have been flushed. Pixels are read as blue, green, red, and a
 * fourth byte is ignored where there is one.
 */
#include "media/PictureFiles.h"

#include "media/AvHandles.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace clipmoth::media {

namespace {

// Shifting puts the low byte first, as BMP fields need, whatever the machine's byte order: 24
// becomes the bytes 24, 0.
void put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

} // namespace

std::string EncodeBmp(const Image& picture) {
    const int rowBytes = 3 * picture.width;
    // The outer remainder turns a full 4 into 0: a width of 5 gives 15 bytes and 1 of padding, a
    // width of 4 gives 12 and none.
    const int padding = (4 - rowBytes % 4) % 4;
    const uint32_t imageSize = static_cast<uint32_t>((rowBytes + padding) * picture.height);
    std::string s;
    s.reserve(54 + imageSize);
    s += "BM";
    // The pixels begin after a 14-byte file header and a 40-byte info header, hence 54 here and in
    // the offset field.
    put32(s, 54 + imageSize);
    put32(s, 0);
    put32(s, 54);
    put32(s, 40);
    put32(s, static_cast<uint32_t>(picture.width));
    // A positive height tells readers that the bottom row comes first; the row loop below must
    // keep to that.
    put32(s, static_cast<uint32_t>(picture.height));
    put16(s, 1);
    put16(s, 24);
    put32(s, 0); // no compression
    put32(s, imageSize);
    put32(s, 2835); // 72 dpi
    put32(s, 2835);
    put32(s, 0);
    put32(s, 0);
    for (int y = picture.height - 1; y >= 0; --y) {
        const uint8_t* row = picture.row(y);
        if (picture.bytesPerPixel == 3) {
            s.append(reinterpret_cast<const char*>(row), static_cast<size_t>(rowBytes));
        } else {
            // Pixels of four bytes go one at a time so that the fourth byte is left out.
            for (int x = 0; x < picture.width; ++x)
                s.append(reinterpret_cast<const char*>(row + x * picture.bytesPerPixel), 3);
        }
        s.append(static_cast<size_t>(padding), '\0');
    }
    return s;
}

Result<std::string> EncodeJpeg(const Image& picture) {
    if (picture.empty()) return makeError("no picture to save");
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec) return makeError("no JPEG encoder in the FFmpeg libraries");
    av::CodecPtr enc(avcodec_alloc_context3(codec));
    av::FramePtr frame(av_frame_alloc());
    av::PacketPtr pkt(av_packet_alloc());
    if (!enc || !frame || !pkt) return makeError("out of memory");
    enc->width = picture.width;
    enc->height = picture.height;
    enc->pix_fmt = AV_PIX_FMT_YUVJ444P;
    enc->color_range = AVCOL_RANGE_JPEG;
    enc->time_base = AVRational{1, 25};
    // Asks for a fixed quantiser; global_quality counts in lambda units, of which FF_QP2LAMBDA
    // make a quantiser of 1.
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    enc->global_quality = FF_QP2LAMBDA;
    enc->qmin = enc->qmax = 1;
    // The encoder scales the matrix by qscale / 8: eights give quantisers of 1.
    auto* matrix = static_cast<uint16_t*>(av_malloc(64 * sizeof(uint16_t)));
    if (!matrix) return makeError("out of memory");
    std::fill_n(matrix, 64, uint16_t{8});
    enc->intra_matrix = matrix; // freed with the context
    int ret = avcodec_open2(enc.get(), codec, nullptr);
    if (ret < 0) return makeError("cannot open the JPEG encoder", av::errorText(ret));

    frame->format = enc->pix_fmt;
    frame->width = picture.width;
    frame->height = picture.height;
    frame->color_range = AVCOL_RANGE_JPEG;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return makeError("out of memory");
    const AVPixelFormat source = picture.bytesPerPixel == 4 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
    av::SwsPtr sws(sws_getContext(picture.width, picture.height, source, picture.width, picture.height,
                                  AV_PIX_FMT_YUVJ444P, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr,
                                  nullptr));
    if (!sws) return makeError("cannot convert the picture for JPEG");
    // A packed picture has one plane, so the other three pointers and strides stay empty.
    const uint8_t* src[4] = {picture.data.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {picture.stride, 0, 0, 0};
    sws_scale(sws.get(), src, srcStride, 0, picture.height, frame->data, frame->linesize);
    frame->pts = 0;

    // The null frame ends the input, so the encoder gives out its packet instead of waiting for
    // more pictures. The chain stops at the first failure, with ret holding that call's code.
    if ((ret = avcodec_send_frame(enc.get(), frame.get())) < 0 ||
        (ret = avcodec_send_frame(enc.get(), nullptr)) < 0 ||
        (ret = avcodec_receive_packet(enc.get(), pkt.get())) < 0)
        return makeError("JPEG encoding failed", av::errorText(ret));
    // Copied out because the packet's buffer is released on return.
    return std::string(reinterpret_cast<const char*>(pkt->data), static_cast<size_t>(pkt->size));
}

Result<void> WriteNewFile(const std::string& path, const std::string& bytes) {
    // Kept in the target's directory because a hard link cannot cross file systems.
    const std::string partial = path + ".part" + std::to_string(::getpid());
    {
        // The inner scope closes the stream before the file is linked under its final name.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
            // Taken before the removal, which may change errno.
            const std::string reason = std::strerror(errno);
            std::error_code ec;
            std::filesystem::remove(partial, ec);
            return makeError("cannot write " + path + ": " + reason);
        }
    }
    // link() fails when the target exists: nothing of the user's is overwritten.
    if (::link(partial.c_str(), path.c_str()) != 0) {
        // Saved before unlink can change it: EEXIST selects the message.
        const int error = errno;
        ::unlink(partial.c_str());
        return makeError(error == EEXIST ? path + " already exists; it is left as it is"
                                         : "cannot write " + path + ": " + std::strerror(error));
    }
    ::unlink(partial.c_str());
    return {};
}

} // namespace clipmoth::media
