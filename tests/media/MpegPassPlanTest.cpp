// The MPEG-style encoders' second-pass plan, worked out before the encoder opens, against the
// encoder's own verdict: the ffmpeg program's second pass on the same first-pass statistics (it
// aborts where the encoder refuses, as libavcodec 59 frees its rate expression twice).
#include "media/MpegPassPlan.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
}

using namespace clipmoth;
using namespace clipmoth::test;

namespace {

struct ContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};

class MpegPassPlanTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new TempDir;
        // One detailed picture held still: its P pictures cost almost nothing, so their quantiser
        // stays fine at any rate and the I pictures cannot get coarse.
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:d=1,noise=alls=40", "-frames:v", "1",
                            s_dir->file("still.png")}));
        ASSERT_TRUE(Ffmpeg({"-loop", "1", "-framerate", "25", "-i", s_dir->file("still.png"), "-t", "3",
                            "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p", s_dir->file("still.mp4")}));
        // A first pass of MPEG-4 (I and P pictures) and one of MPEG-2 with B pictures.
        for (const auto& [codec, bFrames] : {std::pair{"mpeg4", "0"}, std::pair{"mpeg2video", "2"}}) {
            ASSERT_TRUE(Ffmpeg({"-i", s_dir->file("still.mp4"), "-c:v", codec, "-bf", bFrames, "-b:v", "582k",
                                "-pass", "1", "-passlogfile", s_dir->file(codec), "-f", "null", "-"}));
            std::ifstream in(s_dir->file(std::string(codec) + "-0.log"));
            std::stringstream text;
            text << in.rdbuf();
            ASSERT_FALSE(text.str().empty()) << codec;
        }
    }
    static void TearDownTestSuite() { delete s_dir; }
    static std::string statsOf(const std::string& codec) {
        std::ifstream in(s_dir->file(codec + "-0.log"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The ffmpeg program's second pass at these options: true when the encoder opened and ran.
    static bool programAccepts(const std::string& codec, const std::vector<std::string>& options) {
        std::vector<std::string> argv = {"sh",    "-c", "ulimit -c 0; exec \"$0\" \"$@\"", "ffmpeg", "-v",
                                         "error", "-i", s_dir->file("still.mp4"),          "-c:v",   codec};
        argv.insert(argv.end(), options.begin(), options.end());
        for (const char* a : {"-pass", "2", "-passlogfile"})
            argv.push_back(a);
        argv.push_back(s_dir->file(codec));
        for (const char* a : {"-f", "null", "-"})
            argv.push_back(a);
        const CommandResult r = test::Run(argv);
        return r.exitCode == 0 && r.errors.find("lavc rc") == std::string::npos;
    }

    // Our plan for the same job: the encoder's context as the ffmpeg program sets it up, its
    // options as a dictionary.
    static bool planAccepts(const std::string& codec, const std::vector<std::string>& options) {
        std::unique_ptr<AVCodecContext, ContextFree> enc(
            avcodec_alloc_context3(avcodec_find_encoder_by_name(codec.c_str())));
        enc->width = 320;
        enc->height = 240;
        enc->pix_fmt = AV_PIX_FMT_YUV420P;
        enc->time_base = AVRational{1, 25};
        enc->framerate = AVRational{25, 1};
        enc->flags |= AV_CODEC_FLAG_PASS2;
        AVDictionary* opts = nullptr;
        for (size_t i = 0; i + 1 < options.size(); i += 2) {
            const std::string key = options[i] == "-b:v" ? "b" : options[i].substr(1);
            av_dict_set(&opts, key.c_str(), options[i + 1].c_str(), 0);
        }
        auto rc = media::MpegRateControlOf(enc.get(), opts);
        av_dict_free(&opts);
        EXPECT_TRUE(rc) << rc.error().message;
        if (!rc) return false;
        auto v = media::PlanMpegPass(statsOf(codec), *rc);
        EXPECT_TRUE(v) << v.error().message;
        return v && v->accepted;
    }

    static TempDir* s_dir;
};

TempDir* MpegPassPlanTest::s_dir = nullptr;

TEST_F(MpegPassPlanTest, AgreesWithTheEncodersOwnVerdict) {
    // Rates on both sides of where the plain job's verdict turns (1144 and 1145 kbit/s for this
    // clip in MPEG-4), and the options that move it: the buffer, the squashed quantiser range, the
    // I pictures' tie to the P pictures, an equation of the job's own, B pictures.
    struct Case {
        const char* codec;
        std::vector<std::string> options;
    } cases[] = {
        {"mpeg4", {"-b:v", "300k"}},
        {"mpeg4", {"-b:v", "582k"}},
        {"mpeg4", {"-b:v", "1144k"}},
        {"mpeg4", {"-b:v", "1145k"}},
        {"mpeg4", {"-b:v", "2000k"}},
        {"mpeg4", {"-b:v", "1000k", "-maxrate", "1500k", "-bufsize", "2000k"}},
        {"mpeg4", {"-b:v", "1800k", "-maxrate", "2700k", "-bufsize", "3600k"}},
        {"mpeg4", {"-b:v", "600k", "-maxrate", "720k"}}, // the buffer the encoder chooses itself
        {"mpeg4", {"-b:v", "1000k", "-qsquish", "1"}},
        {"mpeg4", {"-b:v", "1100k", "-i_qfactor", "0.9", "-i_qoffset", "2"}},
        {"mpeg4", {"-b:v", "1000k", "-rc_eq", "tex^0.7"}},
        {"mpeg4", {"-b:v", "1300k", "-rc_eq", "tex^0.7"}},
        {"mpeg2video", {"-bf", "2", "-b:v", "162k", "-maxrate", "243k", "-bufsize", "324k"}},
        {"mpeg2video", {"-bf", "2", "-b:v", "164k", "-maxrate", "246k", "-bufsize", "328k"}},
        {"mpeg2video", {"-bf", "2", "-b:v", "250k"}},
        {"mpeg2video", {"-bf", "2", "-b:v", "260k"}},
    };
    int accepted = 0, refused = 0;
    for (const auto& c : cases) {
        std::string name = c.codec;
        for (const auto& o : c.options)
            name += " " + o;
        SCOPED_TRACE(name);
        const bool program = programAccepts(c.codec, c.options);
        EXPECT_EQ(planAccepts(c.codec, c.options), program);
        ++(program ? accepted : refused);
    }
    // The table holds both verdicts.
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0);
}

TEST(MpegPassPlanStatisticsTest, DamagedStatisticsAreAnErrorNotAGuess) {
    const std::string good =
        "in:0 out:0 type:1 q:236 itex:9000 ptex:0 mv:0 misc:900 fcode:1 bcode:1 mc-var:0 "
        "var:100 icount:300 skipcount:0 hbits:40;\n";
    struct Case {
        const char* why;
        std::string stats;
        bool readable;
    } cases[] = {
        {"a whole line", good, true},
        {"nothing", "", false},
        {"not a line of ours", "garbage;\n", false},
        {"a line cut short", "in:0 out:0 type:1 q:236 itex:9000;\n", false},
        // libavcodec asserts (aborts) on a picture number past the lines it counted.
        {"a picture past the end",
         good + "in:5 out:1 type:2 q:236 itex:0 ptex:10 mv:0 misc:90 fcode:1 bcode:1 "
                "mc-var:0 var:100 icount:0 skipcount:0 hbits:40;\n",
         false},
        {"no such picture type",
         "in:0 out:0 type:9 q:236 itex:9000 ptex:0 mv:0 misc:900 fcode:1 bcode:1 mc-var:0 "
         "var:100 icount:300 skipcount:0 hbits:40;\n",
         false},
    };
    media::MpegRateControl rc;
    rc.bitRate = 1000000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto v = media::PlanMpegPass(c.stats, rc);
        EXPECT_EQ(static_cast<bool>(v), c.readable);
        if (!v) {
            EXPECT_NE(v.error().message.find("cannot be read"), std::string::npos);
        }
    }
}

TEST(MpegPassPlanStatisticsTest, AnEquationWithoutAValueIsARefusal) {
    // One picture, a rate far above its cost: libavcodec's own equation plans it; one of the
    // job's that gives no number (0/0) is a refusal, never a plan from a quantiser of -1.
    const std::string stats =
        "in:0 out:0 type:1 q:236 itex:9000 ptex:0 mv:0 misc:900 fcode:1 bcode:1 mc-var:0 "
        "var:100 icount:300 skipcount:0 hbits:40;\n";
    media::MpegRateControl rc;
    rc.bitRate = 10000000;
    for (const std::string equation : {"", "0/0"}) {
        SCOPED_TRACE(equation);
        rc.equation = equation;
        auto v = media::PlanMpegPass(stats, rc);
        ASSERT_TRUE(v) << v.error().message;
        EXPECT_EQ(v->accepted, equation.empty());
    }
}

} // namespace
