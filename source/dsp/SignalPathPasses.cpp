#include "SignalPathPasses.h"

// Highway compiles this file once per instruction set (x86: SSSE3, SSE4 and AVX2 next
// to the baseline build; elsewhere the baseline build alone). Only the contrib
// maths headers are used, so nothing of Highway's library is needed at run time.
//
// AVX-512 is left out. Measured on a processor that has it, it gives the same results
// and only about 5% less time per frame at large blocks (none at 32 or 64 samples),
// while on several Intel generations 512-bit instructions lower the clock of the core
// for a while after, which the host and every other plug-in on that core would pay.
// It would also need a fourth set of copied CPU checks (see findSupported).
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_AVX3 | HWY_AVX3_DL)
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/SignalPathPasses.cpp"
#include <hwy/foreach_target.h> // must come before highway.h

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

// This file leans on two things Highway does not promise to keep: decibels() calls the
// internal hn::impl::Log (its signature and its polynomial, which the bit-for-bit agreement
// with log10f rests on), and findSupported() repeats the CPU features Highway compiles each
// x86 target with (HWY_TARGET_STR_* in hwy/ops/set_macros-inl.h). Another release may change
// either without a compiler error: other numbers, or a target chosen that the processor
// cannot run. Before admitting another version here, compare those features, then run the
// signal path's accuracy tests and the processor benchmarks. (The public hn::Log gives the
// same bits here but measured about 2% slower, and Highway's own dispatch would need its
// shared library at run time, the only form Debian ships.)
#if HWY_MAJOR != 1 || HWY_MINOR != 0 || HWY_PATCH != 3
#error "SignalPathPasses.cpp is checked against Highway 1.0.3 only (it uses hn::impl::Log and copies Highway's per-target CPU features); re-check both before allowing this version"
#endif

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

HWY_BEFORE_NAMESPACE();
namespace SignalPathPasses::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// `candidate` when it is strictly larger: a NaN candidate never wins, exactly like the
// comparisons of the straightforward per-sample loop.
template <class V>
HWY_INLINE V largerOf (V candidate, V current)
{
    return hn::IfThenElse (hn::Gt (candidate, current), candidate, current);
}

// 20 × log10 (x) for a positive normal x, taken apart as the C library's log10f does:
// x = 2^k × m with m in [0.5, 1) below 1 and in [1, 2) from 1 up, then
// log10 x = (k × log10(2)low + log(m) / ln 10) + k × log10(2)high, rounded step by step.
// Only log(m) is computed differently here, and it is small, so the two results agree bit
// for bit for all but about one in fifty levels and by an ulp where they don't (computed
// as log(x) / ln 10, they would differ in a quarter of them).
template <class D, class V>
HWY_INLINE V decibels (D d, V x)
{
    if constexpr (HWY_TARGET == HWY_SCALAR) // one lane at a time: the C library's own function is faster
        return hn::Set (d, std::log10 (hn::GetLane (x)) * 20.0f);

    const hn::RebindToSigned<D> di;
    const auto bits = hn::BitCast (di, x);
    const auto exponent = hn::Sub (hn::ShiftRight<23> (bits), hn::Set (di, 127));
    const auto belowOne = hn::IfThenElseZero (hn::Lt (exponent, hn::Zero (di)), hn::Set (di, 1));
    const auto mantissa = hn::BitCast (d, hn::Or (hn::And (bits, hn::Set (di, 0x007fffff)),
                                                  hn::ShiftLeft<23> (hn::Sub (hn::Set (di, 0x7f), belowOne))));
    const auto k = hn::ConvertTo (d, hn::Add (exponent, belowOne));

    constexpr float log10TwoHigh = 3.0102920532e-01f, log10TwoLow = 7.9034151668e-07f, oneOverLn10 = 4.3429449201e-01f;
    const auto logOfMantissa = hn::impl::Log<D, V, false> (d, mantissa); // m is never subnormal
    const auto lowPart = hn::Add (hn::Mul (k, hn::Set (d, log10TwoLow)), hn::Mul (hn::Set (d, oneOverLn10), logOfMantissa));
    const auto log10OfX = hn::Add (lowPart, hn::Mul (k, hn::Set (d, log10TwoHigh)));
    return hn::Mul (log10OfX, hn::Set (d, 20.0f));
}

// Level in dB of the linked peak, floored at -60 dB; an infinite peak reads as +inf.
template <int numChannels, class D>
HWY_INLINE void detectLevels (D d, float* const* channels, size_t i, float* levels, hn::Vec<D>& inPeak)
{
    auto peak = largerOf (hn::Abs (hn::LoadU (d, channels[0] + i)), hn::Zero (d));
    if constexpr (numChannels == 2)
        peak = largerOf (hn::Abs (hn::LoadU (d, channels[1] + i)), peak);

    inPeak = largerOf (peak, inPeak);

    // Peaks below 1e-6 read below the floor anyway; clamping them keeps zero and subnormal
    // numbers out of the logarithm.
    const auto db = decibels (d, hn::Max (peak, hn::Set (d, 1.0e-6f)));
    const auto infinity = hn::Set (d, std::numeric_limits<float>::infinity());
    hn::StoreU (hn::IfThenElse (hn::Eq (peak, infinity), infinity, hn::Max (db, hn::Set (d, -60.0f))), d, levels + i);
}

// 10^t for the gains of -100..0 dB. The exponent t × ln 10 is split into a part whose
// product is exact and a small remainder applied to second order, so the result is as
// close to 10^t as the exponential itself (the rounded product alone would cost several ulp).
template <class D, class V>
HWY_INLINE V powerOfTen (D d, V t)
{
    if constexpr (HWY_TARGET == HWY_SCALAR) // as in decibels()
        return hn::Set (d, std::pow (10.0f, hn::GetLane (t)));

    constexpr float ln10 = 2.302585093f;
    constexpr float ln10High = 2358.0f / 1024.0f; // ln 10 to 12 significant bits
    constexpr float ln10Low = -1.49282006e-4f; // ln 10 - ln10High

    const hn::RebindToUnsigned<D> du;
    const auto tHigh = hn::BitCast (d, hn::And (hn::BitCast (du, t), hn::Set (du, 0xfffff000u))); // 12 significant bits
    const auto tLow = hn::Sub (t, tHigh);
    const auto exactPart = hn::Mul (tHigh, hn::Set (d, ln10High));
    const auto remainder = hn::MulAdd (tHigh, hn::Set (d, ln10Low), hn::Mul (tLow, hn::Set (d, ln10)));

    const auto y = hn::Exp (d, exactPart);
    const auto correction = hn::MulAdd (remainder, hn::Mul (remainder, hn::Set (d, 0.5f)), remainder);
    return hn::MulAdd (y, correction, y);
}

// The block's gain curve, as CompressorMath::gainReduction computes it per sample, and its
// output gain.
struct Curve
{
    explicit Curve (const BlockSettings& s)
        : thresholdDb (s.thresholdDb),
          ratio (s.ratio),
          halfKnee (s.kneeDb * 0.5f),
          slope (1.0f - 1.0f / s.ratio),
          twiceKnee (s.kneeDb * 2.0f),
          outputGain (s.outputGain)
    {
    }

    float thresholdDb, ratio, halfKnee, slope, twiceKnee, outputGain;
};

// Gain reduction for the envelope, the gain it gives, and that gain applied in place.
template <int numChannels, bool hasKnee, class D>
HWY_INLINE void applyGain (D d, const Curve& curve, float* const* channels, size_t i, const float* envelope,
                           hn::Vec<D>& outPeak, hn::Vec<D>& maxReduction)
{
    const auto zero = hn::Zero (d);
    const auto over = hn::Sub (hn::LoadU (d, envelope + i), hn::Set (d, curve.thresholdDb));
    const auto aboveKnee = hn::Sub (over, hn::Div (over, hn::Set (d, curve.ratio)));

    hn::Vec<D> reduction;
    if constexpr (hasKnee)
    {
        const auto halfKnee = hn::Set (d, curve.halfKnee);
        const auto intoKnee = hn::Add (over, halfKnee);
        const auto inKnee = hn::Div (hn::Mul (hn::Set (d, curve.slope), hn::Mul (intoKnee, intoKnee)),
                                     hn::Set (d, curve.twiceKnee));
        reduction = hn::IfThenElse (hn::Gt (over, halfKnee), aboveKnee, inKnee);
        reduction = hn::IfThenZeroElse (hn::Gt (hn::Neg (halfKnee), over), reduction);
    }
    else
    {
        reduction = hn::IfThenElseZero (hn::Gt (over, zero), aboveKnee);
    }
    maxReduction = largerOf (reduction, maxReduction);

    const auto gainDb = hn::Neg (reduction);
    const auto curveGain = hn::IfThenElseZero (hn::Gt (gainDb, hn::Set (d, -100.0f)),
                                               powerOfTen (d, hn::Mul (gainDb, hn::Set (d, 0.05f))));
    const auto gain = hn::Mul (hn::Set (d, curve.outputGain), curveGain);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto y = hn::Mul (gain, hn::LoadU (d, channels[channel] + i));
        hn::StoreU (y, d, channels[channel] + i);
        outPeak = largerOf (hn::Abs (y), outPeak);
    }
}

// The one-pole follower, turning levels into envelope values in place. With d = level −
// envelope, the attack candidate envelope + d × attack is the larger of the two exactly
// when d > 0 and attack ≥ release, so taking the larger (or, with a slower attack, the
// smaller) candidate is the strict "level above envelope" choice, bit for bit, with no
// branch. Only an infinite level can make the result non-finite: the last finite envelope
// is then kept, as an infinite sample from upstream would otherwise leave the envelope
// infinite and then NaN for good.
template <bool attackIsFaster, bool guarded>
HWY_INLINE void follow (float* levels, size_t count, float& envelope, float attack, float release)
{
    for (size_t i = 0; i < count; ++i)
    {
        const auto difference = levels[i] - envelope;
        const auto attacked = envelope + difference * attack;
        const auto released = envelope + difference * release;
        const auto followed = attackIsFaster ? std::max (attacked, released) : std::min (attacked, released);

        if constexpr (guarded)
            envelope = std::isfinite (followed) ? followed : envelope;
        else
            envelope = followed;

        levels[i] = envelope;
    }
}

// One vector's worth of samples; the guard is needed only where a level is infinite.
template <bool attackIsFaster, class D>
HWY_INLINE void followGroup (D d, float* levels, float& envelope, float attack, float release)
{
    if (hn::AllFalse (d, hn::Eq (hn::LoadU (d, levels), hn::Set (d, std::numeric_limits<float>::infinity()))))
        follow<attackIsFaster, false> (levels, hn::Lanes (d), envelope, attack, release);
    else
        follow<attackIsFaster, true> (levels, hn::Lanes (d), envelope, attack, release);
}

// The follower is a chain of dependent operations, one sample after the other, while the
// passes before and after it are independent from vector to vector. Interleaving them, one
// vector apart (detect the next vector, follow this one, apply the gain to the previous
// one), lets the processor run the vector work while the follower waits on its own results.
template <int numChannels, bool hasKnee, bool attackIsFaster>
void processStretch (float* const* channels, size_t numSamples, const BlockSettings& settings, float& envelopeDb,
                     float* scratch, Peaks& peaks)
{
    const hn::ScalableTag<float> d;
    const hn::CappedTag<float, 1> d1; // the samples after the last full vector
    const auto lanes = hn::Lanes (d);
    const auto vectorEnd = numSamples - numSamples % lanes;
    const Curve curve (settings);
    const auto attack = settings.attackCoeff, release = settings.releaseCoeff;
    auto envelope = envelopeDb;

    auto inPeak = hn::Zero (d), outPeak = hn::Zero (d), maxReduction = hn::Zero (d);
    if (vectorEnd > 0)
    {
        detectLevels<numChannels> (d, channels, 0, scratch, inPeak);
        for (size_t i = 0; i < vectorEnd; i += lanes)
        {
            if (i + lanes < vectorEnd)
                detectLevels<numChannels> (d, channels, i + lanes, scratch, inPeak);
            followGroup<attackIsFaster> (d, scratch + i, envelope, attack, release);
            if (i > 0)
                applyGain<numChannels, hasKnee> (d, curve, channels, i - lanes, scratch, outPeak, maxReduction);
        }
        applyGain<numChannels, hasKnee> (d, curve, channels, vectorEnd - lanes, scratch, outPeak, maxReduction);
    }

    auto inPeakTail = hn::Zero (d1), outPeakTail = hn::Zero (d1), maxReductionTail = hn::Zero (d1);
    for (auto i = vectorEnd; i < numSamples; ++i)
    {
        detectLevels<numChannels> (d1, channels, i, scratch, inPeakTail);
        followGroup<attackIsFaster> (d1, scratch + i, envelope, attack, release);
        applyGain<numChannels, hasKnee> (d1, curve, channels, i, scratch, outPeakTail, maxReductionTail);
    }

    envelopeDb = envelope;
    const auto largest = [&] (float running, auto vector, auto tail)
    { return std::max ({ running, hn::GetLane (hn::MaxOfLanes (d, vector)), hn::GetLane (tail) }); };
    peaks.input = largest (peaks.input, inPeak, inPeakTail);
    peaks.output = largest (peaks.output, outPeak, outPeakTail);
    peaks.maxReduction = largest (peaks.maxReduction, maxReduction, maxReductionTail);
}

template <int numChannels, bool hasKnee>
void processStretch (float* const* channels, size_t numSamples, const BlockSettings& settings, float& envelopeDb,
                     float* scratch, Peaks& peaks)
{
    if (settings.attackCoeff >= settings.releaseCoeff)
        processStretch<numChannels, hasKnee, true> (channels, numSamples, settings, envelopeDb, scratch, peaks);
    else
        processStretch<numChannels, hasKnee, false> (channels, numSamples, settings, envelopeDb, scratch, peaks);
}

void process (float* const* channels, int numChannels, size_t numSamples, const BlockSettings& settings,
              float& envelopeDb, float* scratch, Peaks& peaks)
{
    // Without a knee the soft region is empty, and a level exactly at the threshold is not reduced.
    const auto hasKnee = settings.kneeDb > 0.0f;
    if (numChannels == 2)
        hasKnee ? processStretch<2, true> (channels, numSamples, settings, envelopeDb, scratch, peaks)
                : processStretch<2, false> (channels, numSamples, settings, envelopeDb, scratch, peaks);
    else
        hasKnee ? processStretch<1, true> (channels, numSamples, settings, envelopeDb, scratch, peaks)
                : processStretch<1, false> (channels, numSamples, settings, envelopeDb, scratch, peaks);
}

const char* name() { return hwy::TargetName (HWY_TARGET); }
} // namespace SignalPathPasses::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace SignalPathPasses
{
namespace
{
    struct InstructionSet
    {
        decltype (&HWY_STATIC_DISPATCH (process)) process;
        decltype (&HWY_STATIC_DISPATCH (name)) name;
    };

#define TARSEL_INSTRUCTION_SET(target) \
    InstructionSet { &target::process, &target::name }

#if HWY_ARCH_X86 && (defined(__GNUC__) || defined(__clang__))
    // Asked of the processor directly: clang's __builtin_cpu_supports has no name for it.
    bool hasF16c()
    {
        unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
        return __get_cpuid (1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_F16C) != 0;
    }
#endif

    // The features checked are those Highway 1.0.3 compiles each instruction set with.
    std::vector<InstructionSet> findSupported()
    {
        std::vector<InstructionSet> found;
#if HWY_ARCH_X86 && (defined(__GNUC__) || defined(__clang__)) \
    && (HWY_TARGETS & ~HWY_STATIC_TARGET & (HWY_AVX2 | HWY_SSE4 | HWY_SSSE3)) != 0
        __builtin_cpu_init();
        const auto ssse3 = __builtin_cpu_supports ("ssse3") != 0;
        const auto sse4 = ssse3 && __builtin_cpu_supports ("sse4.1") && __builtin_cpu_supports ("sse4.2")
                          && __builtin_cpu_supports ("pclmul")
                          && __builtin_cpu_supports ("aes");
#if (HWY_TARGETS & HWY_AVX2) != 0 && HWY_STATIC_TARGET != HWY_AVX2
        if (sse4 && __builtin_cpu_supports ("avx") && __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma")
            && __builtin_cpu_supports ("bmi") && __builtin_cpu_supports ("bmi2") && hasF16c())
            found.push_back (TARSEL_INSTRUCTION_SET (N_AVX2));
#endif
#if (HWY_TARGETS & HWY_SSE4) != 0 && HWY_STATIC_TARGET != HWY_SSE4
        if (sse4)
            found.push_back (TARSEL_INSTRUCTION_SET (N_SSE4));
#endif
#if (HWY_TARGETS & HWY_SSSE3) != 0 && HWY_STATIC_TARGET != HWY_SSSE3
        if (ssse3)
            found.push_back (TARSEL_INSTRUCTION_SET (N_SSSE3));
#endif
#endif
        found.push_back (TARSEL_INSTRUCTION_SET (HWY_NAMESPACE)); // what the build itself targets
        return found;
    }

#undef TARSEL_INSTRUCTION_SET

    const std::vector<InstructionSet>& supported()
    {
        static const auto instructionSets = findSupported();
        return instructionSets;
    }

    // Chosen while the library loads, so that the audio thread never decides it.
    InstructionSet chosen = supported().front();
} // namespace

void process (float* const* channels, int numChannels, size_t numSamples, const BlockSettings& settings,
              float& envelopeDb, float* scratch, Peaks& peaks) noexcept
{
    chosen.process (channels, numChannels, numSamples, settings, envelopeDb, scratch, peaks);
}

const char* instructionSetName() noexcept { return chosen.name(); }

std::vector<std::string> supportedInstructionSets()
{
    std::vector<std::string> names;
    for (const auto& instructionSet : supported())
        names.emplace_back (instructionSet.name());
    return names;
}

bool useInstructionSet (const std::string& name)
{
    for (const auto& instructionSet : supported())
        if (name == instructionSet.name())
        {
            chosen = instructionSet;
            return true;
        }
    return false;
}
} // namespace SignalPathPasses
#endif
