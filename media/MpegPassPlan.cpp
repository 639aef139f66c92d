/*
 * Simulates a second encoding pass on the statistics text of the first and reports whether its
 * bits meet the rate. The settings come from a scratch encoder context; the text becomes an array
 * of pictures in display order, and a search over one common factor then runs the whole array
 * through the same chain of quantiser steps again and again. The buffer level and the last
 * quantiser of each picture type carry over from picture to picture, so the order of the loops is
 * part of the result.
 */
#include "media/MpegPassPlan.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/eval.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

namespace clipmoth::media {

namespace {

// One picture of the first pass, in display order.
struct Picture {
    int type = AV_PICTURE_TYPE_P;
    // The default is quantiser 2, or 236 in lambda units. PlanMpegPass keeps it for slots that no
    // statistics line fills.
    float qscale = 2 * FF_QP2LAMBDA; // lambda units, as the first pass wrote it
    int iTex = 0, pTex = 0, mv = 0, misc = 0, fCode = 0, bCode = 0, iCount = 0, skipCount = 0, headerBits = 0;
    int64_t mcVar = 0, var = 0;
};

// Bits at quantiser q, and the quantiser for a number of bits, from the picture's first-pass cost.
double bitsAt(const Picture& p, double q) {
    // Bits and quantiser are inversely proportional, and the + 1 keeps the product above zero for
    // a picture without texture. With qscale 236 and 999 texture bits the product is 236000:
    // quantiser 472 gives 500 bits, and 500 bits give 472 back.
    return p.qscale * static_cast<double>(p.iTex + p.pTex + 1) / q;
}
double quantiserFor(const Picture& p, double bits) {
    return p.qscale * static_cast<double>(p.iTex + p.pTex + 1) / bits;
}
// The two wrappers have the signature the expression parser calls; p is the picture that
// equation() hands to av_expr_eval.
double bitsAtFn(void* p, double q) {
    return bitsAt(*static_cast<const Picture*>(p), q);
}
double quantiserForFn(void* p, double bits) {
    return quantiserFor(*static_cast<const Picture*>(p), bits);
}

struct ExprFree {
    void operator()(AVExpr* e) const { av_expr_free(e); }
};

// The names the rate equation may use, in the order of their values below.
const char* const kNames[] = {"PI",     "E",        "iTex",     "pTex",     "tex",      "mv",     "fCode",
                              "iCount", "mcVar",    "var",      "isI",      "isP",      "isB",    "avgQP",
                              "qComp",  "avgIITex", "avgPITex", "avgPPTex", "avgBPTex", "avgTex", nullptr};
// Matched to kFunctions by position: bits2qp calls quantiserForFn and qp2bits calls bitsAtFn. Both
// lists end in a null.
const char* const kFunctionNames[] = {"bits2qp", "qp2bits", nullptr};
double (*const kFunctions[])(void*, double) = {quantiserForFn, bitsAtFn, nullptr};

// Meant for a single run(), which adds to the complexity sums and leaves its last quantisers
// behind. It refers to the caller's rate control without copying it, so that must outlive the
// planner.
class Planner {
public:
    Planner(std::vector<Picture> pictures, const MpegRateControl& rc) : m_p(std::move(pictures)), m_rc(rc) {
        m_fps = rc.framesPerSecond;
        m_maxVbvUse = rc.maxVbvUse;
        // A share of 0 means it is worked out here: one picture's part of the top rate over the
        // buffer, held to 1/3..1. For 2000000 bit/s, a 1000000-bit buffer and 25 pictures a second
        // that is 0.08, so 1/3.
        if (m_maxVbvUse == 0 && rc.bufferSize)
            m_maxVbvUse = rc.maxRate ? std::clamp(static_cast<float>(rc.maxRate / (rc.bufferSize * m_fps)),
                                                  1.0f / 3, 1.0f)
                                     : 1.0f;
        for (int i = 0; i < 5; ++i) {
            m_iCplx[i] = m_pCplx[i] = m_count[i] = 1;
            m_lastQ[i] = 5 * FF_QP2LAMBDA;
        }
    }

    Result<MpegPassVerdict> run() {
        if (!m_rc.equation.empty()) {
            AVExpr* e = nullptr;
            if (av_expr_parse(&e, m_rc.equation.c_str(), kNames, kFunctionNames, kFunctions, nullptr, nullptr,
                              0, nullptr) < 0)
                return makeError("The rate equation \"" + m_rc.equation + "\" cannot be read.");
            m_equation.reset(e);
        }
        const size_t n = m_p.size();
        // Motion vector and miscellaneous bits cost the same at any quantiser, so they are a floor
        // no factor can get under.
        uint64_t constBits = 0;
        for (const Picture& p : m_p) {
            m_iCplx[p.type] += p.iTex * p.qscale;
            m_pCplx[p.type] += p.pTex * p.qscale;
            m_count[p.type] += 1;
            if (p.type != AV_PICTURE_TYPE_S) constBits += static_cast<uint64_t>(p.mv + p.misc);
        }
        MpegPassVerdict v;
        // For example, 250 pictures at 25 a second and 1000000 bit/s have 10000000 bits.
        const auto available =
            static_cast<uint64_t>(static_cast<double>(m_rc.bitRate) * static_cast<double>(n) / m_fps);
        v.availableBits = static_cast<double>(available);
        // The fixed bits alone exceed the rate: the verdict stays a refusal, with expectedBits
        // left at 0 as no search has run.
        if (available < constBits) return v;

        std::vector<double> q(n), blurred(n), cost(n);
        // libavcodec's own equation reads only the first pass: the same at every step. A job's
        // own may keep values between evaluations (st, ld): it runs at every step, in order.
        if (!m_equation)
            for (size_t i = 0; i < n; ++i)
                cost[i] = equation(m_p[i]);
        // The | 1 makes the width odd, so the window has a centre picture. A qblur of 0.5 gives 3
        // taps, the outer ones weighing exp(-4), about 0.018; 0 gives a single tap of weight 1,
        // which is no blur.
        const int filter = static_cast<int>(m_rc.qblur * 4) | 1;
        std::vector<double> coeffs(static_cast<size_t>(std::max(filter, 0)));
        for (int j = 0; j < filter; ++j) {
            const double d = j - filter / 2;
            coeffs[static_cast<size_t>(j)] =
                m_rc.qblur == 0 ? 1.0 : std::exp(-d * d / (m_rc.qblur * m_rc.qblur));
        }
        double factor = 0, expected = 0;
        int tooBig = 0;
        // Binary search from 65536 downwards. A larger factor means lower quantisers and more
        // bits, so each step is added, tried, and taken back below if the total is over the rate.
        for (double step = 256 * 256; step > 0.0000001; step *= 0.5) {
            expected = 0;
            factor += step;
            // Each step starts with the buffer half full. m_lastQ and m_lastNonB are not reset, so
            // a step starts from the values the one before left.
            m_buffer = m_rc.bufferSize / 2;
            for (size_t i = 0; i < n; ++i) {
                q[i] = quantiser(m_p[i], m_equation ? equation(m_p[i]) : cost[i], factor);
                // An equation without a value for a picture: the encoder cannot plan, and
                // refuses.
                if (q[i] < 0) return v;
                // Gives diffLimited its starting point: after this loop each type's entry holds
                // the quantiser of its last picture.
                m_lastQ[m_p[i].type] = q[i];
            }
            // I and B pictures follow the P pictures next to them, forwards over the last 300
            // and then backwards over all.
            for (size_t i = n > 300 ? n - 300 : 0; i < n; ++i)
                q[i] = diffLimited(m_p[i], q[i]);
            // The index is tested before it is lowered, so picture 0 is still visited although the
            // type is unsigned.
            for (size_t i = n; i-- > 0;)
                q[i] = diffLimited(m_p[i], q[i]);
            for (size_t i = 0; i < n; ++i) {
                double sum = 0, weight = 0;
                for (int j = 0; j < filter; ++j) {
                    const auto index = static_cast<int64_t>(i) + j - filter / 2;
                    const double coeff = coeffs[static_cast<size_t>(j)];
                    if (index < 0 || index >= static_cast<int64_t>(n)) continue;
                    // Taps outside the sequence or on another type are left out, and dividing by
                    // the weight actually used makes up for them. The centre tap matches its own
                    // type and weighs 1, so with a qblur of 0 or more the divisor is not zero.
                    if (m_p[i].type != m_p[static_cast<size_t>(index)].type) continue;
                    sum += q[static_cast<size_t>(index)] * coeff;
                    weight += coeff;
                }
                blurred[i] = sum / weight;
            }
            for (size_t i = 0; i < n; ++i) {
                // Must run in display order: limited() reads the buffer level that bufferUpdate()
                // left after the previous picture.
                const double newQ = limited(m_p[i], blurred[i], static_cast<int>(i));
                double bits = bitsAt(m_p[i], newQ) + m_p[i].mv + m_p[i].misc;
                // Stuffing comes back in bytes and counts as spent bits. The cap keeps the
                // conversion to int within range.
                bits += 8 * bufferUpdate(static_cast<int>(std::min(bits, static_cast<double>(INT_MAX))));
                expected += bits;
            }
            if (expected > static_cast<double>(available)) {
                factor -= step;
                ++tooBig;
            }
        }
        v.expectedBits = expected;
        // With no step over the rate even the largest factor fits, and the plan passes however far
        // below the rate it ends. Otherwise at least one step must have fitted and the last total
        // be within 1 %: for 10000000 available bits, 10050000 passes and 10200000 does not.
        v.accepted = tooBig == 0 ||
                     (tooBig < 40 && std::fabs(expected / static_cast<double>(available) - 1.0) <= 0.01);
        return v;
    }

private:
    // The picture's raw cost before the factor. Without a parsed equation it is the texture cost
    // to the power qcompress: 0 gives each picture the same cost, 1 keeps the costs in proportion.
    double equation(const Picture& p) {
        const double tex = (p.iTex + p.pTex) * static_cast<double>(p.qscale);
        if (!m_equation) return std::pow(tex, static_cast<double>(m_rc.qcompress));
        const int t = p.type;
        const double mb = m_rc.macroblocks;
        // A value is bound to its name by position, so this list and kNames must change together.
        // Motion, intra count and variances are per macroblock.
        const double values[] = {M_PI,
                                 M_E,
                                 p.iTex * static_cast<double>(p.qscale),
                                 p.pTex * static_cast<double>(p.qscale),
                                 tex,
                                 p.mv / mb,
                                 t == AV_PICTURE_TYPE_B ? (p.fCode + p.bCode) * 0.5 : p.fCode,
                                 p.iCount / mb,
                                 static_cast<double>(p.mcVar) / mb,
                                 static_cast<double>(p.var) / mb,
                                 static_cast<double>(t == AV_PICTURE_TYPE_I),
                                 static_cast<double>(t == AV_PICTURE_TYPE_P),
                                 static_cast<double>(t == AV_PICTURE_TYPE_B),
                                 1 / m_count[t], // no quantiser is summed before the second pass runs
                                 m_rc.qcompress,
                                 m_iCplx[AV_PICTURE_TYPE_I] / m_count[AV_PICTURE_TYPE_I],
                                 m_iCplx[AV_PICTURE_TYPE_P] / m_count[AV_PICTURE_TYPE_P],
                                 m_pCplx[AV_PICTURE_TYPE_P] / m_count[AV_PICTURE_TYPE_P],
                                 m_pCplx[AV_PICTURE_TYPE_B] / m_count[AV_PICTURE_TYPE_B],
                                 (m_iCplx[t] + m_pCplx[t]) / m_count[t],
                                 0};
        // The evaluator takes a non-const pointer, but the two wrappers it reaches only read the
        // picture.
        return av_expr_eval(m_equation.get(), values, const_cast<Picture*>(&p));
    }

    // The picture's quantiser from its cost times the factor (lambda units).
    double quantiser(const Picture& p, double bits, double factor) {
        // The negative value is the signal run() tests for; the other path returns at least 1.
        if (std::isnan(bits)) return -1;
        // The + 1 keeps the division in quantiserFor away from zero, and a negative cost counts as
        // none.
        bits = std::max(bits * factor, 0.0) + 1;
        double q = quantiserFor(p, bits);
        // A negative factor scales the picture's own quantiser, so -0.8 turns 500 into 400 before
        // the offset. A positive one is left to diffLimited, which derives the value from a
        // neighbouring type.
        if (p.type == AV_PICTURE_TYPE_I && m_rc.iFactor < 0)
            q = -q * m_rc.iFactor + m_rc.iOffset;
        else if (p.type == AV_PICTURE_TYPE_B && m_rc.bFactor < 0)
            q = -q * m_rc.bFactor + m_rc.bOffset;
        return std::max(q, 1.0);
    }

    // Ties a picture to the ones visited before it and records the result for the next call, so
    // the direction of the caller's loop decides which neighbour counts.
    double diffLimited(const Picture& p, double q) {
        const int t = p.type;
        if (t == AV_PICTURE_TYPE_I && (m_rc.iFactor > 0 || m_lastNonB == AV_PICTURE_TYPE_P))
            q = m_lastQ[AV_PICTURE_TYPE_P] * std::fabs(m_rc.iFactor) + m_rc.iOffset;
        else if (t == AV_PICTURE_TYPE_B && m_rc.bFactor > 0)
            q = m_lastQ[m_lastNonB] * m_rc.bFactor + m_rc.bOffset;
        q = std::max(q, 1.0);
        if (m_lastNonB == t || t != AV_PICTURE_TYPE_I) {
            const int maxDiff = FF_QP2LAMBDA * m_rc.maxQdiff;
            q = std::min(q, m_lastQ[t] + maxDiff);
            q = std::max(q, m_lastQ[t] - maxDiff);
        }
        m_lastQ[t] = q;
        // B pictures are never recorded here, so a run of them keeps pointing at the same I, P or
        // S picture.
        if (t != AV_PICTURE_TYPE_B) m_lastNonB = t;
        return q;
    }

    // The quantiser held within the buffer's limits and the type's lmin..lmax.
    double limited(const Picture& p, double q, int index) {
        int lo = m_rc.lmin, hi = m_rc.lmax;
        if (p.type == AV_PICTURE_TYPE_B) {
            // The bounds scale like the type's quantisers, and the 0.5 rounds. With the default
            // factor and offset of 1.25, an lmin of 236 becomes 296.
            lo = static_cast<int>(lo * std::fabs(m_rc.bFactor) + m_rc.bOffset + 0.5);
            hi = static_cast<int>(hi * std::fabs(m_rc.bFactor) + m_rc.bOffset + 0.5);
        } else if (p.type == AV_PICTURE_TYPE_I) {
            lo = static_cast<int>(lo * std::fabs(m_rc.iFactor) + m_rc.iOffset + 0.5);
            hi = static_cast<int>(hi * std::fabs(m_rc.iFactor) + m_rc.iOffset + 0.5);
        }
        lo = std::clamp(lo, 1, FF_LAMBDA_MAX);
        hi = std::clamp(hi, 1, FF_LAMBDA_MAX);
        hi = std::max(hi, lo);
        if (m_rc.qmodFreq && index % m_rc.qmodFreq == 0 && p.type == AV_PICTURE_TYPE_P) q *= m_rc.qmodAmp;
        const double size = m_rc.bufferSize;
        const double minRate = static_cast<double>(m_rc.minRate) / m_fps;
        const double maxRate = static_cast<double>(m_rc.maxRate) / m_fps;
        if (size != 0) {
            if (minRate != 0) {
                // A buffer more than half full lowers the quantiser so that more bits are spent:
                // at three quarters d is 0.5, which halves q at aggressivity 1. The next line also
                // caps q so that the picture takes enough bits when the buffer is close to
                // overflowing.
                const double d = std::clamp(2 * (size - m_buffer) / size, 0.0001, 1.0);
                q *= std::pow(d, 1.0 / m_rc.aggressivity);
                q = std::min(q, quantiserFor(p, std::max((minRate - size + m_buffer) * m_rc.minVbvUse, 1.0)));
            }
            if (maxRate != 0) {
                // The mirror case: at a quarter full d is 0.5 and q doubles. The floor that
                // follows keeps the picture within its allowed share of the buffer, and it comes
                // after the minimum-rate cap, so it wins where the two conflict.
                const double d = std::clamp(2 * m_buffer / size, 0.0001, 1.0);
                q /= std::pow(d, 1.0 / m_rc.aggressivity);
                q = std::max(q, quantiserFor(p, std::max(m_buffer * m_maxVbvUse, 1.0)));
            }
        }
        // Equal bounds must take this branch, as the curve below divides by the difference of
        // their logarithms.
        if (m_rc.qsquish == 0 || lo == hi) return q < lo ? lo : (q > hi ? hi : q);
        const double a = std::log(lo), b = std::log(hi);
        // An S-curve on a logarithmic scale that bends q towards the bounds instead of cutting it
        // off. The middle stays put: between 236 and 944, 472 gives 472.
        const double s = 1.0 / (1.0 + std::exp(-4.0 * ((std::log(q) - a) / (b - a) - 0.5)));
        return std::exp(s * (b - a) + a);
    }

    // The buffer after a picture of frameBits: the stuffing (bytes) it takes when it overflows.
    int bufferUpdate(int frameBits) {
        const int size = m_rc.bufferSize;
        if (!size) return 0;
        m_buffer -= frameBits;
        if (m_buffer < 0) m_buffer = 0;
        // The refill is the room left, held between one picture's share of the minimum and the
        // maximum rate. With 400000 of 1000000 bits left in the buffer and 2000000 bit/s at 25
        // pictures a second, 80000 come in.
        const int left = static_cast<int>(size - m_buffer - 1);
        const int lo = static_cast<int>(static_cast<double>(m_rc.minRate) / m_fps);
        const int hi = static_cast<int>(static_cast<double>(m_rc.maxRate) / m_fps);
        m_buffer += left < lo ? lo : (left > hi ? hi : left); // not std::clamp: lo may exceed hi
        // Only the minimum-rate refill can pass the size, since otherwise no more than the room
        // left is added.
        if (m_buffer <= size) return 0;
        // Rounded up to whole bytes: 100 bits too many take 13 bytes, which removes 104 bits.
        int stuffing = static_cast<int>(std::ceil((m_buffer - size) / 8));
        if (stuffing < 4 && m_rc.mpeg4) stuffing = 4;
        m_buffer -= 8.0 * stuffing;
        return stuffing;
    }

    std::vector<Picture> m_p;
    const MpegRateControl& m_rc;
    // Null stands for the built-in formula. A parsed equation also holds the values it stores
    // between evaluations.
    std::unique_ptr<AVExpr, ExprFree> m_equation;
    double m_fps = 25;
    float m_maxVbvUse = 0;
    double m_buffer = 0; // bits in the buffer
    double m_iCplx[5], m_pCplx[5], m_count[5];
    double m_lastQ[5];
    // 0 until the first picture that is not a B; that slot of m_lastQ keeps its starting value of
    // 590, as no picture has type 0.
    int m_lastNonB = 0;
};

} // namespace

Result<MpegPassVerdict> PlanMpegPass(const std::string& stats, const MpegRateControl& rc) {
    const auto unreadable = [] { return makeError("The first pass left statistics that cannot be read."); };
    // One entry per line (each ends in ';'), and one more per B picture the encoder may hold back.
    size_t lines = 0;
    for (size_t at = stats.find(';', 1); at != std::string::npos; at = stats.find(';', at + 1))
        ++lines;
    if (lines == 0 || rc.maxBFrames < 0 || rc.framesPerSecond <= 0) return unreadable();
    const size_t n = lines + static_cast<size_t>(rc.maxBFrames);
    // Fills the slots no line claims: a P picture without texture. With 300 macroblocks it has 310
    // miscellaneous bits and a variance of 30000.
    Picture skipped;
    skipped.misc = rc.macroblocks + 10;
    skipped.var = static_cast<int64_t>(rc.macroblocks) * 100;
    std::vector<Picture> pictures(n, skipped);
    size_t at = 0;
    for (size_t i = 0; i < lines; ++i) {
        // A last entry without its ';' gives npos, which the minimum turns into the end of the
        // text.
        const size_t end = std::min(stats.find(';', at), stats.size());
        const std::string line = stats.substr(at, end - at);
        at = end + 1;
        int number = -1;
        Picture p;
        long long mcVar = 0, var = 0;
        // The leading blank skips a line break before the entry. The out: number is read but not
        // stored, so a full line counts 14 values. The range checks protect the array indexes: the
        // slot here, and the type in the planner's five-element tables.
        if (std::sscanf(line.c_str(),
                        " in:%d out:%*d type:%d q:%f itex:%d ptex:%d mv:%d misc:%d fcode:%d bcode:%d "
                        "mc-var:%lld var:%lld icount:%d skipcount:%d hbits:%d",
                        &number, &p.type, &p.qscale, &p.iTex, &p.pTex, &p.mv, &p.misc, &p.fCode, &p.bCode,
                        &mcVar, &var, &p.iCount, &p.skipCount, &p.headerBits) != 14 ||
            number < 0 || static_cast<size_t>(number) >= n || p.type < AV_PICTURE_TYPE_I ||
            p.type > AV_PICTURE_TYPE_S)
            return unreadable();
        // The scan needs long long targets, which int64_t need not be, hence the two locals.
        p.mcVar = mcVar;
        p.var = var;
        // The in: number picks the slot, whatever the order of the lines; a repeated number
        // replaces the earlier entry.
        pictures[static_cast<size_t>(number)] = p;
    }
    return Planner(std::move(pictures), rc).run();
}

namespace {

struct ContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};

// Searching the children reaches the encoder's private options as well; an encoder without the
// option gets the fallback.
float floatOption(void* obj, const char* name, float fallback) {
    double v = 0;
    return av_opt_get_double(obj, name, AV_OPT_SEARCH_CHILDREN, &v) >= 0 ? static_cast<float>(v) : fallback;
}
int intOption(void* obj, const char* name, int fallback) {
    int64_t v = 0;
    return av_opt_get_int(obj, name, AV_OPT_SEARCH_CHILDREN, &v) >= 0 ? static_cast<int>(v) : fallback;
}

} // namespace

Result<MpegRateControl> MpegRateControlOf(const AVCodecContext* enc, const AVDictionary* opts) {
    // A context of the same encoder with the job's values and its options applied, as
    // avcodec_open2 applies them, to read the values the encoder will plan with.
    if (!enc->codec) return makeError("The video encoder is not known.");
    std::unique_ptr<AVCodecContext, ContextFree> c(avcodec_alloc_context3(enc->codec));
    if (!c) return makeError("Out of memory.");
    // The job's values go in before the options, so that an option naming the same field overrides
    // it.
    c->bit_rate = enc->bit_rate;
    c->rc_max_rate = enc->rc_max_rate;
    c->rc_min_rate = enc->rc_min_rate;
    c->rc_buffer_size = enc->rc_buffer_size;
    c->time_base = enc->time_base;
    c->ticks_per_frame = enc->ticks_per_frame;
    c->width = enc->width;
    c->height = enc->height;
    c->flags = enc->flags;
    c->qmin = enc->qmin;
    c->qmax = enc->qmax;
    c->i_quant_factor = enc->i_quant_factor;
    c->i_quant_offset = enc->i_quant_offset;
    c->b_quant_factor = enc->b_quant_factor;
    c->b_quant_offset = enc->b_quant_offset;
    c->max_qdiff = enc->max_qdiff;
    c->qblur = enc->qblur;
    c->qcompress = enc->qcompress;
    c->max_b_frames = enc->max_b_frames;
    c->rc_max_available_vbv_use = enc->rc_max_available_vbv_use;
    c->rc_min_vbv_overflow_use = enc->rc_min_vbv_overflow_use;
    // av_opt_set_dict2 replaces the dictionary with the entries it did not recognise, so it works
    // on a copy and the caller's stays whole. Unrecognised entries are no error here.
    AVDictionary* copy = nullptr;
    av_dict_copy(&copy, opts, 0);
    const int ret = av_opt_set_dict2(c.get(), &copy, AV_OPT_SEARCH_CHILDREN);
    av_dict_free(&copy);
    if (ret < 0) return makeError("The encoder's options cannot be applied.");

    MpegRateControl rc;
    rc.bitRate = c->bit_rate;
    rc.maxRate = c->rc_max_rate;
    rc.minRate = c->rc_min_rate;
    rc.bufferSize = c->rc_buffer_size;
    const AVCodecID id = enc->codec->id;
    // The buffer the encoder chooses itself for a top rate without one.
    if (rc.maxRate && !rc.bufferSize) {
        const int64_t m = rc.maxRate;
        if (id == AV_CODEC_ID_MPEG1VIDEO || id == AV_CODEC_ID_MPEG2VIDEO) {
            // Rates below 15000000 count as 15000000, so the smallest result is 112 * 16384 =
            // 1835008 bits.
            rc.bufferSize = static_cast<int>(std::max<int64_t>(m, 15000000) * 112 / 15000000 * 16384);
        } else if (id == AV_CODEC_ID_MPEG4 || id == AV_CODEC_ID_MSMPEG4V1 || id == AV_CODEC_ID_MSMPEG4V2 ||
                   id == AV_CODEC_ID_MSMPEG4V3) {
            // In units of 16384 bits: 40 up to 384000 bit/s, then linear between the fixed points.
            // 1000000 bit/s gives 55, or 901120 bits.
            int64_t kb = 40;
            if (m >= 15000000)
                kb = 320 + (m - 15000000) * (760 - 320) / (38400000 - 15000000);
            else if (m >= 2000000)
                kb = 80 + (m - 2000000) * (320 - 80) / (15000000 - 2000000);
            else if (m >= 384000)
                kb = 40 + (m - 384000) * (80 - 40) / (2000000 - 384000);
            rc.bufferSize = static_cast<int>(kb * 16384);
        }
    }
    // A time base of 1/50 with 2 ticks per frame gives 25; the maximum avoids dividing by 0 ticks.
    rc.framesPerSecond = 1.0 / av_q2d(c->time_base) / std::max(c->ticks_per_frame, 1);
    rc.lmin = intOption(c.get(), "lmin", rc.lmin);
    rc.lmax = intOption(c.get(), "lmax", rc.lmax);
    rc.iFactor = c->i_quant_factor;
    rc.iOffset = c->i_quant_offset;
    rc.bFactor = c->b_quant_factor;
    rc.bOffset = c->b_quant_offset;
    rc.maxQdiff = c->max_qdiff;
    rc.qblur = c->qblur;
    rc.qcompress = c->qcompress;
    rc.qsquish = floatOption(c.get(), "qsquish", 0);
    rc.qmodAmp = floatOption(c.get(), "rc_qmod_amp", 0);
    rc.qmodFreq = intOption(c.get(), "rc_qmod_freq", 0);
    rc.aggressivity = floatOption(c.get(), "rc_buf_aggressivity", 1);
    rc.maxVbvUse = c->rc_max_available_vbv_use;
    rc.minVbvUse = c->rc_min_vbv_overflow_use;
    rc.maxBFrames = c->max_b_frames;
    // Partly covered blocks count as whole: 1920x1080 is 120 * 68 = 8160.
    rc.macroblocks = ((c->width + 15) / 16) * ((c->height + 15) / 16);
    rc.mpeg4 = id == AV_CODEC_ID_MPEG4;
    uint8_t* eq = nullptr;
    if (av_opt_get(c.get(), "rc_eq", AV_OPT_SEARCH_CHILDREN, &eq) >= 0 && eq) {
        // The default text leaves the equation empty, so the planner uses its own formula and
        // works out each cost once instead of at every step.
        if (std::strcmp(reinterpret_cast<const char*>(eq), "tex^qComp") != 0)
            rc.equation = reinterpret_cast<const char*>(eq);
        // av_opt_get returns an allocated string that the caller must free; rc.equation has its
        // own copy by now.
        av_free(eq);
    }
    return rc;
}

} // namespace clipmoth::media
