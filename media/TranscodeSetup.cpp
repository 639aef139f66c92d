// Building a job: the output format, which input streams become which output streams, decoders,
// encoders or stream copies, and the muxer's header.
#include "media/TranscodeLog.h"
#include "media/TranscodePipeline.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" {
#include <libavcodec/version.h>
#include <libavfilter/buffersink.h>
#include <libavutil/pixdesc.h>
}

namespace clipmoth::media {

// Turns a list of opened inputs and the job's settings into a job ready to run, with its output
// header already written. Streams are first chosen for each input, then aligned between joined
// inputs, and the first input's list becomes the output streams. Position i in a choice list is
// output stream i for each joined input, and an input stream of -1 stands for silence. Decoders
// are opened before encoders, because an encoder is set up from its input stream, and the header
// comes last. Failures travel back as error results and end the setup at once.
OutStream::~OutStream() {
    // The SVT-AV1 encoder waits forever in its close for an end of stream it was never sent (a
    // job that was only checked, or stopped): send it one and let it drain first.
    if (enc && avcodec_is_open(enc.get()) && enc->codec &&
        std::string_view(enc->codec->name) == "libsvtav1" && avcodec_send_frame(enc.get(), nullptr) >= 0) {
        // An encoder that was already flushed refuses the second end of stream with an error, so
        // this block is entered just for one that still has to be drained.
        av::PacketPtr drained = av::makePacket();
        // The packets are dropped, since nobody is left to write them. The loop ends on the first
        // negative result, which is end of file once the last packet is out.
        while (avcodec_receive_packet(enc.get(), drained.get()) >= 0)
            av_packet_unref(drained.get());
    }
    if (fifo) av_audio_fifo_free(fifo);
}

namespace {

const char* typeName(AVMediaType t) {
    switch (t) {
    case AVMEDIA_TYPE_VIDEO:
        return "video";
    case AVMEDIA_TYPE_AUDIO:
        return "audio";
    case AVMEDIA_TYPE_SUBTITLE:
        return "subtitle";
    default:
        return "data";
    }
}

// A map without a type letter (0) comes out as unknown, which also keeps the silence rule in
// mappedStreams from applying to it.
AVMediaType typeOf(char c) {
    switch (c) {
    case 'v':
        return AVMEDIA_TYPE_VIDEO;
    case 'a':
        return AVMEDIA_TYPE_AUDIO;
    case 's':
        return AVMEDIA_TYPE_SUBTITLE;
    default:
        return AVMEDIA_TYPE_UNKNOWN;
    }
}

} // namespace

// Works from the time base of the video streams in input order; the first one that matches
// decides, and one that matches nothing lets the search go on.
Norm GuessTargetNorm(const std::vector<const InputFile*>& inputs) {
    for (const InputFile* in : inputs) {
        for (unsigned i = 0; i < in->ctx->nb_streams; ++i) {
            const AVStream* st = in->ctx->streams[i];
            // The test on the numerator keeps the division below from dividing by zero.
            if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || st->time_base.num <= 0) continue;
            // Thousandths of a frame in whole numbers: a time base of 1/25 gives 25000, 1001/30000
            // gives 30000000 / 1001 = 29970 and 1001/24000 gives 23976, each rounded down.
            const int64_t fr = st->time_base.den * int64_t{1000} / st->time_base.num;
            if (fr == 25000) return Norm::Pal;
            if (fr == 29970 || fr == 23976) return Norm::Ntsc;
        }
    }
    return Norm::Unknown;
}

// The job owns the inputs from here on. If setup fails, the half-built job is destroyed together
// with them, and the caller gets just the error.
Result<std::unique_ptr<TranscodeJob>> TranscodeJob::create(std::vector<std::unique_ptr<InputFile>> inputs,
                                                           JobSettings settings, bool dryRun) {
    std::unique_ptr<TranscodeJob> job(new TranscodeJob);
    job->m_inputs = std::move(inputs);
    job->m_settings = std::move(settings);
    auto r = job->setup(dryRun);
    if (!r) return r.error();
    return job;
}

TranscodeJob::~TranscodeJob() = default;

// Takes the job apart to hand the inputs back, so the job cannot run afterwards.
std::vector<std::unique_ptr<InputFile>> TranscodeJob::releaseInputs() {
    // The decoders and graphs refer to the inputs' streams: they go first.
    m_out.clear();
    m_in.clear();
    // The output context holds plain pointers into the sink (pb, and opaque when there is a
    // temporary file), so it has to go while the sink still exists.
    m_oc.reset();
    m_sink.reset();
    // openDecoders sets unused streams to be discarded, a mark that sits on the input itself and
    // would outlive this job.
    for (auto& in : m_inputs)
        in->resetDiscards();
    return std::move(m_inputs);
}

// The order matters: choosing streams needs the output format, addOutStream needs the choices of
// all inputs, openDecoders needs the output streams to fill in their sources, the encoders need
// those sources, and the header needs both encoders and sink. Each error returns at once and
// leaves the cleanup to the members' destructors.
Result<void> TranscodeJob::setup(bool dryRun) {
    LogCapture capture;
    m_dryRun = dryRun;
    const OutputPlan& plan = m_settings.plan;
    const std::string& fileName = m_settings.fileName;
    if (m_inputs.empty()) return makeError("The task has no input.");
    if (m_inputs.size() > 1 && !m_settings.join)
        return makeError("A task with several inputs can only join them into one file.");

    // A format named in the plan wins and the file name is then not looked at; without one the
    // file name's extension decides.
    const AVOutputFormat* ofmt = plan.format.empty() ? av_guess_format(nullptr, fileName.c_str(), nullptr)
                                                     : av_guess_format(plan.format.c_str(), nullptr, nullptr);
    if (!ofmt) return makeError("Unable to find a suitable output format for '" + fileName + "'.");
    AVFormatContext* oc = nullptr;
    int ret = avformat_alloc_output_context2(&oc, ofmt, nullptr, fileName.c_str());
    if (ret < 0 || !oc) return makeError("Cannot set up the output file.", capture.text(ret));
    // Ownership passes to the member right after the allocation, so each later return frees the
    // context.
    m_oc.reset(oc);
    // The program's default muxing delay (-muxdelay 0.7).
    oc->max_delay = 700000;

    // When set, startSegmentStages gives the picture no threads of its own. A join of a single
    // input does not set it.
    m_audioLockedToVideo = !std::strcmp(ofmt->name, "dv") || (m_settings.join && m_inputs.size() > 1);
    for (const auto& in : m_inputs) {
        auto choice = chooseStreams(*in);
        if (!choice) return choice.error();
        addSilentTrack(*choice);
        // m_choices runs parallel to m_inputs: entry k holds the streams of input k.
        m_choices.push_back(std::move(*choice));
    }
    // Has to come before the output streams are made: it can insert silence into the lists, the
    // first input's included, which moves the positions and decides whether a stream can be
    // copied.
    if (m_settings.join) {
        auto r = checkJoin();
        if (!r) return r;
    }
    if (m_choices[0].empty()) return makeError("Output file does not contain any stream.");
    for (const auto& c : m_choices[0]) {
        auto r = addOutStream(c);
        if (!r) return r;
    }

    // Just the first input's decoders are opened here, and the encoders take their parameters from
    // them.
    auto r = openDecoders(0);
    if (!r) return r;
    for (auto& osp : m_out) {
        OutStream& os = *osp;
        // No input stream feeds this output, so there is no InStream to look up; indexing m_in
        // with -1 would read outside the vector.
        if (os.source < 0) {
            r = openSilentEncoder(os);
            if (!r) return r;
            continue;
        }
        const InStream& is = *m_in[os.source];
        if (os.copy) {
            r = setupCopy(os, is.st);
        } else {
            r = openEncoder(os, is);
        }
        if (!r) return r;
    }

    // The muxer still gets a sink here, so the header is written and the muxer can reject bad
    // parameters, but the output file is not created.
    if (dryRun || m_settings.pass == 1) {
        m_sink = OutputSink::createDiscard();
        if (!m_sink) return makeError("Out of memory.");
    } else {
        auto sink = OutputSink::createFile(fileName);
        if (!sink) return sink.error();
        m_sink = std::move(*sink);
    }
    // The muxer writes through pb as soon as the header is written, so it must be set before
    // writeHeader.
    oc->pb = m_sink->io();
    if (!m_sink->tempName().empty()) {
        // The muxer writes into the temporary file; where it opens its own output again to read
        // it back (fast start), it gets that file.
        oc->opaque = m_sink.get();
        // The callback is a plain C function pointer and cannot capture anything, which is why the
        // sink travels in opaque. With an output named out.mp4, opening out.mp4 again leads to the
        // temporary file, while any other name is opened unchanged.
        oc->io_open = [](AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                         AVDictionary** options) -> int {
            const auto* sink = static_cast<const OutputSink*>(s->opaque);
            const bool own = s->url && url && std::strcmp(url, s->url) == 0;
            return avio_open2(pb, own ? sink->tempName().c_str() : url, flags, &s->interrupt_callback,
                              options);
        };
    }
    r = writeHeader();
    if (!r) return r;

    m_totalUs = 0;
    for (const auto& in : m_inputs)
        m_totalUs += in->lengthUs;
    // A limit caps the sum and also stands in for an unknown length: inputs of 60 s and 30 s with
    // a limit of 45 s give 45 s, and a sum of 0 gives 45 s as well.
    if (plan.durationUs) m_totalUs = m_totalUs > 0 ? std::min(m_totalUs, *plan.durationUs) : *plan.durationUs;

    m_pkt = av::makePacket();
    if (!m_pkt) return makeError("Out of memory.");
    return {};
}

// Maps add to one shared list, so their order is the order of the output streams, and a stream
// matched by two maps appears twice.
Result<std::vector<StreamChoice>> TranscodeJob::chooseStreams(const InputFile& in) const {
    if (m_settings.plan.maps.empty()) return automaticStreams(in);
    std::vector<StreamChoice> out;
    for (const StreamMap& map : m_settings.plan.maps) {
        auto r = mappedStreams(in, map, out);
        if (!r) return r.error();
    }
    return out;
}

std::vector<StreamChoice> TranscodeJob::automaticStreams(const InputFile& in) const {
    // The largest picture, the audio with the most channels, and the first subtitle stream when
    // its copy was asked for.
    const OutputPlan& plan = m_settings.plan;
    const AVFormatContext* ic = in.ctx.get();
    const AVOutputFormat* ofmt = m_oc->oformat;
    const char* fileName = m_settings.fileName.c_str();
    std::vector<StreamChoice> out;
    // A kind of stream is wanted if a codec is named for it or the output format has a default
    // one, so a sound-only format gets no picture unless a video codec is given.
    auto wanted = [&](const auto& settings, AVMediaType type) {
        return !settings.disabled &&
               (!settings.codec.empty() ||
                av_guess_codec(ofmt, nullptr, fileName, nullptr, type) != AV_CODEC_ID_NONE);
    };
    if (wanted(plan.video, AVMEDIA_TYPE_VIDEO)) {
        // For formats that take video just as an attached cover, such as MP3, the library answers
        // this query with the APIC tag instead of yes or no.
        const int qcr = avformat_query_codec(ofmt, ofmt->video_codec, 0);
        const bool pictureOnly = qcr == MKTAG('A', 'P', 'I', 'C');
        int64_t best = 0;
        int bestIndex = -1;
        for (unsigned i = 0; i < ic->nb_streams; ++i) {
            const AVStream* st = ic->streams[i];
            if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || !in.usable(st)) continue;
            const bool attached = st->disposition & AV_DISPOSITION_ATTACHED_PIC;
            // Pixels plus a bonus for the default stream: a default 640x480 scores 307200 +
            // 5000000 = 5307200 and beats a plain 1920x1080 with 2073600, but loses to a plain
            // 3840x2160 with 8294400. The product is 64-bit so that large sizes cannot overflow.
            int64_t score = int64_t{st->codecpar->width} * st->codecpar->height +
                            ((st->disposition & AV_DISPOSITION_DEFAULT) ? 5000000 : 0);
            // A cover image, however large, loses to a real picture of more than one pixel, yet is
            // still taken when nothing else is there.
            if (!pictureOnly && attached) score = 1;
            if (pictureOnly && !attached) continue;
            // The strict comparison keeps the earlier stream on a tie. As best starts at 0, a
            // stream of unknown size without the default mark is not picked.
            if (score > best) {
                best = score;
                bestIndex = static_cast<int>(i);
            }
        }
        if (bestIndex >= 0) out.push_back({AVMEDIA_TYPE_VIDEO, bestIndex});
    }
    if (wanted(plan.audio, AVMEDIA_TYPE_AUDIO)) {
        // Starts below zero, unlike the picture, so a stream whose channel count is still 0 can be
        // chosen.
        int64_t best = -1;
        int bestIndex = -1;
        for (unsigned i = 0; i < ic->nb_streams; ++i) {
            const AVStream* st = ic->streams[i];
            if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO || !in.usable(st)) continue;
            // The bonus outweighs any real channel count: a default stereo stream scores 5000002,
            // a plain one with eight channels 8.
            int64_t score = st->codecpar->ch_layout.nb_channels +
                            ((st->disposition & AV_DISPOSITION_DEFAULT) ? 5000000 : 0);
            if (score > best) {
                best = score;
                bestIndex = static_cast<int>(i);
            }
        }
        if (bestIndex >= 0) out.push_back({AVMEDIA_TYPE_AUDIO, bestIndex});
    }
    if (!plan.subtitle.disabled && !plan.subtitle.codec.empty()) {
        for (unsigned i = 0; i < ic->nb_streams; ++i) {
            const AVStream* st = ic->streams[i];
            if (st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE && in.usable(st)) {
                out.push_back({AVMEDIA_TYPE_SUBTITLE, static_cast<int>(i)});
                break;
            }
        }
    }
    return out;
}

// Works in two steps, first collecting what the map matches and then dropping what cannot be used,
// so that the errors at the end can tell "nothing there" from "there but disabled".
Result<void> TranscodeJob::mappedStreams(const InputFile& in, const StreamMap& map,
                                         std::vector<StreamChoice>& out) const {
    const OutputPlan& plan = m_settings.plan;
    const AVFormatContext* ic = in.ctx.get();
    // In a joined task every input is read through the same maps, as input 0.
    if (map.file != 0) return makeError("Invalid input file index: " + std::to_string(map.file) + ".");
    const AVMediaType want = typeOf(map.type);
    std::vector<int> matches;
    int nthOfType = 0;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream* st = ic->streams[i];
        bool match;
        // Without a type letter the index counts all streams of the file; with one it counts
        // within that type. A negative index takes them all.
        if (map.type == 0) {
            match = map.index < 0 || map.index == static_cast<int>(i);
        } else {
            match = st->codecpar->codec_type == want && (map.index < 0 || map.index == nthOfType);
            // Unusable streams are counted too, so numbering does not depend on what is enabled.
            // With video, audio, audio, the second audio (index 1) is stream 2.
            if (st->codecpar->codec_type == want) ++nthOfType;
        }
        if (match) matches.push_back(static_cast<int>(i));
    }
    bool disabledMatch = false;
    const size_t before = out.size();
    for (int i : matches) {
        const AVStream* st = ic->streams[i];
        if (!in.usable(st)) {
            disabledMatch = true;
            continue;
        }
        const AVMediaType type = st->codecpar->codec_type;
        if ((type == AVMEDIA_TYPE_VIDEO && plan.video.disabled) ||
            (type == AVMEDIA_TYPE_AUDIO && plan.audio.disabled) ||
            (type == AVMEDIA_TYPE_SUBTITLE && plan.subtitle.disabled))
            continue;
        // Data and attachment streams are passed over without an error, so a map of the whole file
        // works on inputs that carry them.
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_SUBTITLE)
            continue;
        out.push_back({type, i});
    }
    // Compares with the size before this map, since earlier maps may already have filled the list.
    // An optional map ends here even when empty; checkJoin can still put silence in its place.
    if (out.size() != before || map.optional) return {};
    // A joined input without sound: silence in its place.
    if (m_settings.join && want == AVMEDIA_TYPE_AUDIO && !plan.audio.disabled && matches.empty()) {
        out.push_back({AVMEDIA_TYPE_AUDIO, -1});
        return {};
    }
    if (disabledMatch) return makeError("Stream map '" + map.text + "' matches disabled streams.");
    if (matches.empty())
        return makeError("Stream map '" + map.text +
                         "' matches no streams. To ignore this, add a trailing '?' to the map.");
    // Reached when streams matched but their type is switched off or not handled; that is no
    // error.
    return {};
}

void TranscodeJob::addSilentTrack(std::vector<StreamChoice>& choices) const {
    const OutputPlan& plan = m_settings.plan;
    // The PSP muxer writes nothing without exactly one video and one audio stream.
    if (std::strcmp(m_oc->oformat->name, "psp") != 0 || plan.audio.disabled) return;
    bool video = false, audio = false;
    for (const auto& c : choices) {
        video = video || c.type == AVMEDIA_TYPE_VIDEO;
        audio = audio || c.type == AVMEDIA_TYPE_AUDIO;
    }
    if (video && !audio) choices.push_back({AVMEDIA_TYPE_AUDIO, -1});
}

// Fills in silence first and compares afterwards, so a missing sound track does not count as a
// difference.
Result<void> TranscodeJob::checkJoin() {
    const OutputPlan& plan = m_settings.plan;
    const InputFile& first = *m_inputs[0];
    // Inputs with sound and inputs without join: the ones without get silence in the place of
    // the others' sound. The picture cannot be made up.
    auto audioless = [](const std::vector<StreamChoice>& c) {
        return std::none_of(c.begin(), c.end(),
                            [](const StreamChoice& s) { return s.type == AVMEDIA_TYPE_AUDIO; });
    };
    const std::vector<StreamChoice>* withSound = nullptr;
    for (const auto& c : m_choices)
        if (!audioless(c)) withSound = withSound ? withSound : &c;
    if (withSound && !plan.audio.disabled) {
        for (auto& c : m_choices) {
            if (!audioless(c)) continue;
            // Silence at the place the first input with sound has its sound.
            std::vector<StreamChoice> aligned;
            size_t next = 0;
            // With sound first in the model list, [audio, video] turns an input's [video] into
            // [silence, video]; its own streams keep their order.
            for (const auto& want : *withSound) {
                if (want.type == AVMEDIA_TYPE_AUDIO) {
                    aligned.push_back({AVMEDIA_TYPE_AUDIO, -1});
                } else if (next < c.size()) {
                    aligned.push_back(c[next++]);
                }
            }
            // Leftover streams are kept rather than lost, so the size comparison below can report
            // the mismatch.
            while (next < c.size())
                aligned.push_back(c[next++]);
            c = std::move(aligned);
        }
    }
    for (size_t k = 1; k < m_inputs.size(); ++k) {
        const InputFile& in = *m_inputs[k];
        if (!plan.video.disabled && in.hasUsable(AVMEDIA_TYPE_VIDEO) != first.hasUsable(AVMEDIA_TYPE_VIDEO))
            return makeError("Cannot join files with diffrent steams state");
        const auto& a = m_choices[0];
        const auto& b = m_choices[k];
        if (a.size() != b.size()) return makeError("Cannot join files with diffrent steams state");
        // Types must agree place by place, because each place feeds one output stream through all
        // the inputs.
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i].type != b[i].type) return makeError("Cannot join files with diffrent steams state");
        }
    }
    return {};
}

Result<void> TranscodeJob::addOutStream(const StreamChoice& choice) {
    const OutputPlan& plan = m_settings.plan;
    auto os = std::make_unique<OutStream>();
    if (!os->filtered || !os->encoded) return makeError("Out of memory.");
    os->type = choice.type;
    // Equals the position in the choice list as long as the streams are added in the order of
    // m_choices[0], one call for each entry.
    const int index = static_cast<int>(m_out.size());
    const std::string& name = choice.type == AVMEDIA_TYPE_VIDEO   ? plan.video.codec
                              : choice.type == AVMEDIA_TYPE_AUDIO ? plan.audio.codec
                                                                  : plan.subtitle.codec;
    // Silence, in this input or a later joined one, is encoded: there is nothing to copy.
    bool copyable = true;
    for (const auto& c : m_choices)
        copyable =
            copyable && index < static_cast<int>(c.size()) && c[static_cast<size_t>(index)].inputStream >= 0;
    // If a copy is asked for but some input has silence at this place, the name falls through to
    // the default encoder below, and the sound of the other inputs is encoded too.
    if (name == "copy" && copyable) {
        os->copy = true;
        if (choice.type == AVMEDIA_TYPE_VIDEO && !plan.video.filters.empty())
            return makeError(
                "Filtergraph '" + plan.video.filters +
                "' was specified for stream 0:" + std::to_string(index) +
                ", but codec copy was selected. Filtering and streamcopy cannot be used together.");
        if (choice.type == AVMEDIA_TYPE_AUDIO && plan.volume != 256)
            return makeError("-acodec copy and -vol are incompatible (frames are not decoded)");
        if (m_settings.join) {
            // Copied packets of joined inputs go into one stream: their codec parameters must agree.
            const AVCodecParameters* a = m_inputs[0]->ctx->streams[choice.inputStream]->codecpar;
            // The copyable test has already shown that each input has a real stream at this index,
            // so the lookup meets neither -1 nor the end of a list.
            for (size_t k = 1; k < m_inputs.size(); ++k) {
                const AVCodecParameters* b =
                    m_inputs[k]->ctx->streams[m_choices[k][index].inputStream]->codecpar;
                // The extradata holds the codec's setup, which the output stores once for the
                // whole stream, so it must match byte for byte. Its size is tested before memcmp,
                // as the pointers may be null when it is 0.
                const bool same = a->codec_id == b->codec_id && a->width == b->width &&
                                  a->height == b->height && a->sample_rate == b->sample_rate &&
                                  a->ch_layout.nb_channels == b->ch_layout.nb_channels &&
                                  a->extradata_size == b->extradata_size &&
                                  (a->extradata_size == 0 ||
                                   std::memcmp(a->extradata, b->extradata, a->extradata_size) == 0);
                if (!same)
                    return makeError("Cannot join these files without converting them: their " +
                                     std::string(typeName(choice.type)) + " streams differ.");
            }
        }
    } else if (choice.type == AVMEDIA_TYPE_SUBTITLE) {
        return makeError("Subtitle streams can only be copied (-c:s copy).");
    } else if (name.empty() || name == "copy") {
        const AVCodecID id =
            av_guess_codec(m_oc->oformat, nullptr, m_settings.fileName.c_str(), nullptr, choice.type);
        os->codec = avcodec_find_encoder(id);
        if (!os->codec)
            return makeError(std::string("Automatic encoder selection failed for output stream #0:") +
                             std::to_string(index) + ". Default encoder for format " + m_oc->oformat->name +
                             " (codec " + avcodec_get_name(id) +
                             ") is probably disabled. Please choose an encoder manually.");
    } else {
        os->codec = avcodec_find_encoder_by_name(name.c_str());
        if (!os->codec) {
            // The name may be that of a codec and not of an encoder: "h264" names no encoder, but
            // its descriptor leads to whichever H.264 encoder the library has registered.
            if (const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(name.c_str()))
                os->codec = avcodec_find_encoder(d->id);
        }
        if (!os->codec) return makeError("Unknown encoder '" + name + "'");
        if (os->codec->type != choice.type) return makeError("Invalid encoder type '" + name + "'");
    }
    // Made after the checks, one for each entry of m_out, so the muxer's stream number and the
    // index in m_out are the same.
    os->st = avformat_new_stream(m_oc.get(), nullptr);
    if (!os->st) return makeError("Out of memory.");
    m_out.push_back(std::move(os));
    return {};
}

// Rebuilds m_in for one input and points each output stream at its new source; the output streams
// must exist already, since they are addressed by their place in the choices.
Result<void> TranscodeJob::openDecoders(size_t segment) {
    LogCapture capture;
    InputFile& in = *m_inputs[segment];
    AVFormatContext* ic = in.ctx.get();
    m_in.clear();
    // One slot for each stream of the input, so a packet's stream index finds its entry directly.
    // Slots of unused streams stay null, and demuxMain skips their packets.
    m_in.resize(ic->nb_streams);
    const auto& choices = m_choices[segment];
    for (size_t i = 0; i < choices.size(); ++i) {
        const int idx = choices[i].inputStream;
        if (idx < 0) {
            m_out[i]->source = -1;
            continue;
        }
        auto& is = m_in[idx];
        // Two outputs can share an input stream; the second one joins the existing entry, so the
        // stream is decoded once.
        if (!is) {
            is = std::make_unique<InStream>();
            if (!is->frame) return makeError("Out of memory.");
            is->st = ic->streams[idx];
        }
        OutStream& os = *m_out[i];
        (os.copy ? is->copies : is->encoders).push_back(static_cast<int>(i));
        os.source = idx;
    }
    for (unsigned idx = 0; idx < ic->nb_streams; ++idx) {
        if (!m_in[idx]) {
            // Lets the demuxer drop these packets itself instead of handing them over for nothing.
            ic->streams[idx]->discard = AVDISCARD_ALL;
            continue;
        }
        InStream& is = *m_in[idx];
        // A stream that is just copied needs no decoder, so one the library cannot decode can
        // still be copied.
        if (is.encoders.empty()) continue;
        const AVCodecParameters* par = is.st->codecpar;
        const AVCodec* dec = avcodec_find_decoder(par->codec_id);
        if (!dec)
            return makeError(std::string("Decoder (codec ") + avcodec_get_name(par->codec_id) +
                             ") not found for input stream #0:" + std::to_string(idx) + ".");
        av::CodecPtr ctx(avcodec_alloc_context3(dec));
        if (!ctx) return makeError("Out of memory.");
        int ret = avcodec_parameters_to_context(ctx.get(), par);
        if (ret < 0) return makeError("Cannot set up the decoder.", capture.text(ret));
        // Tells the decoder the unit of the packets' timestamps, which the codec parameters do not
        // carry.
        ctx->pkt_timebase = is.st->time_base;
        // The check before a job is accepted decodes nothing and starts no thread. A pipelined
        // run decodes on the threads its settings give, one processor fewer than the machine has
        // (the filter and the encoder work beside it); otherwise the library picks, as the
        // program lets it.
        ctx->thread_count = m_dryRun ? 1 : m_settings.pipelined ? m_settings.decoderThreads : 0;
        // Belongs between copying the parameters, which would overwrite changes to the same
        // fields, and opening, after which most settings are fixed.
        if (in.dvd) in.dvd->prepareDecoder(ctx.get());
        ret = avcodec_open2(ctx.get(), dec, nullptr);
        if (ret < 0)
            return makeError("Error while opening decoder for input stream #0:" + std::to_string(idx) + ".",
                             capture.text(ret));
        // Stored once it is open, so a non-null dec means a working decoder; startSegmentStages
        // relies on that when it looks for the video stream.
        is.dec = std::move(ctx);
    }
    return {};
}

Result<void> TranscodeJob::writeHeader() {
    LogCapture capture;
    const OutputPlan& plan = m_settings.plan;
    AVFormatContext* oc = m_oc.get();
    // The tags come from the first input alone, even in a join, and do not replace any the output
    // already has.
    av_dict_copy(&oc->metadata, m_inputs[0]->ctx->metadata, AV_DICT_DONT_OVERWRITE);
    // A null value removes the key: these tags describe the source file and not the one being
    // made.
    for (const char* key : {"creation_time", "company_name", "product_name", "product_version"})
        av_dict_set(&oc->metadata, key, nullptr, 0);
    AVDictionary* opts = nullptr;
    if (plan.packetSize) av_dict_set_int(&opts, "packetsize", *plan.packetSize, 0);
    if (plan.muxRate) av_dict_set_int(&opts, "muxrate", *plan.muxRate, 0);
    if (plan.preloadUs) av_dict_set_int(&opts, "preload", *plan.preloadUs, 0);
    // Set after the named options and overwriting them, so a muxrate given here replaces the
    // plan's own.
    for (const auto& [k, v] : plan.formatOptions) {
        // A first pass's file is thrown away as it is written: there is nothing to move the index
        // to the front of (fast start would open the output again to read it back).
        if (m_settings.pass == 1 && k == "movflags") continue;
        av_dict_set(&opts, k.c_str(), v.c_str(), 0);
    }
    int ret = avformat_write_header(oc, &opts);
    // The call leaves the options the muxer did not recognise in the dictionary. They are freed
    // before the result is checked, so the error path does not leak them, and they raise no error.
    av_dict_free(&opts);
    if (ret < 0)
        return makeError("Could not write header for output file (incorrect codec parameters ?)",
                         capture.text(ret));
    // Set after success alone, because a trailer may not be written for a header that failed.
    m_headerWritten = true;
    return {};
}

} // namespace clipmoth::media
