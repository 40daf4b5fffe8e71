// The absolute maximum ratings of one op-amp, checked after a step: one text for each rating that
// is exceeded, appended to the host's message buffer in the order of the tests. The temperature of
// the component is updated on the way.
//
// The tests run inline in the step; the first test whose rating is exceeded hands the rest of the
// tests, its own text first, to a cold path that builds the texts.
#pragma once
#include <cmath>
#include <cstdint>

#include "model/zone_slots.h"
#include "sim/op_amp.h"

namespace ryx {

// What the rating tests read besides the value just computed for the output source.
struct RatingInputs {
    const OpAmp& amp;
    const SolutionValues& TabX;
    const SolutionValues& TabTemp;  // one temperature per component, degC
    int32_t NumX;                   // the source's place in TabX: its output current, A
    const long double& TempAmb_C;  // the caller's argument, read in place

    // Every operand of the tests tame (sim/op_amp.h), as far as it can be found without a range
    // error; one that cannot be found stops the tests before any arithmetic on it.
    bool tame() const;
};

// The tests, in their order; each has its own text.
enum RatingTest : uint8_t { kPower, kTemperature, kOutputCurrent, kDiffInput, kPlusInput, kMinusInput, kSupply, kOffset };

// A limit of 0 switches its test off; the tests are strictly greater. Both halves are evaluated,
// without a branch between them that would make the value spill from the x87 stack; the
// comparison with a limit of 0 is harmless.
inline bool above(long double v, const double& limit) {
    return nonzero_slot(limit) & (v > static_cast<long double>(limit));
}
inline bool magnitude_above(long double v, const double& limit) {
    return nonzero_slot(limit) & (std::fabs(v) > static_cast<long double>(limit));
}

// The group member whose value each test of an input or of the supply compares.
constexpr GroupMember kTestedMember[] = {kOwnRecord,       kOwnRecord,        kOwnRecord,     kDiffInputElement,
                                         kFirstCommonMode, kSecondCommonMode, kSupplyElement, kOffsetNullElement};

// P: the source value times the source current, as a magnitude.
inline long double power_W(const RatingInputs& in, long double source_V) {
    return std::fabs(source_V * in.TabX.get(in.NumX));
}

// The tests from `from` on, straight through in their order; every value is read from the host's
// storage at its test, after what the tests before it have written. `exceeded(test, shown)` takes
// each test whose rating is exceeded, with the value its text shows, and says whether the tests go
// on. `P_W`: the power, for tests from the temperature on (the power test computes it).
template <class Exceeded>
__attribute__((always_inline)) inline void rating_tests(const RatingInputs& in, long double source_V, RatingTest from,
                                                        long double P_W, Exceeded&& exceeded) {
    const double* d = in.amp.zone().Dpt;
    switch (from) {
        case kPower:
            P_W = power_W(in, source_V);
            if (above(P_W, d[kPdMax_W]) && !exceeded(kPower, P_W)) return;
            [[fallthrough]];
        case kTemperature: {
            // The component's temperature is stored at every check whatever the limits. What a
            // store of an 80-bit value leaves is what is read back: the value itself.
            const long double T_C = P_W * static_cast<long double>(d[kRth_C_per_W]) + in.TempAmb_C;
            in.TabTemp.set(in.amp.component(), T_C);
            if (above(T_C, d[kTMax_C]) && !exceeded(kTemperature, T_C)) return;
        }
            [[fallthrough]];
        case kOutputCurrent: {
            const long double I_A = in.TabX.get(in.NumX);  // signed: a current into the output is no fault
            if (above(I_A, d[kIoMax_A]) && !exceeded(kOutputCurrent, I_A)) return;
        }
            [[fallthrough]];
        case kDiffInput: {
            const long double Vd_V = in.amp.value(kTestedMember[kDiffInput], in.TabX);
            if (magnitude_above(Vd_V, d[kVidMax_V]) && !exceeded(kDiffInput, Vd_V)) return;
        }
            [[fallthrough]];
        case kPlusInput: {
            const long double Va_V = in.amp.value(kTestedMember[kPlusInput], in.TabX);
            if (magnitude_above(Va_V, d[kViMax_V]) && !exceeded(kPlusInput, Va_V)) return;
        }
            [[fallthrough]];
        case kMinusInput: {
            const long double Vb_V = in.amp.value(kTestedMember[kMinusInput], in.TabX);
            if (magnitude_above(Vb_V, d[kViMax_V]) && !exceeded(kMinusInput, Vb_V)) return;
        }
            [[fallthrough]];
        case kSupply: {
            const long double Vs_V = in.amp.value(kTestedMember[kSupply], in.TabX);  // signed, against both rails
            if (nonzero_slot(d[kVsupply_V]) && Vs_V > 2 * static_cast<long double>(d[kVsupply_V]) &&
                !exceeded(kSupply, Vs_V))
                return;
        }
            [[fallthrough]];
        case kOffset:
            if (in.amp.indice(kTestedMember[kOffset]) < 0) exceeded(kOffset, 0.0L);
    }
}

// The cold path, entered at test `first`, whose rating is exceeded: its text, then the tests after
// it, each exceeded one with its text. Nothing has been written since the inline tests read the
// value that `first` shows, so it is read again, not passed: the inline tests keep no 80-bit value
// for this call. `source_at`: where the source value was stored. The host buffer holds a text of
// at most MesLen characters plus its null; a negative MesLen is the library's range error at the
// first text to append.
__attribute__((cold)) void report_ratings_from(const RatingInputs& in, RatingTest first, const void* source_at,
                                               wchar_t* MesText, int32_t MesLen);

// `source_at`: where `source_V` was stored, holding it still. The cold path is called once the
// inline tests are left, where no 80-bit value is live: a call among them would make the x87
// values around it spill.
__attribute__((always_inline)) inline void check_ratings(const RatingInputs& in, long double source_V,
                                                         const void* source_at, wchar_t* MesText, int32_t MesLen) {
    int first = -1;
    rating_tests(in, source_V, kPower, 0.0L, [&](RatingTest t, long double /*shown, read again*/) {
        first = t;
        return false;
    });
    if (__builtin_expect(first >= 0, 0))
        report_ratings_from(in, static_cast<RatingTest>(first), source_at, MesText, MesLen);
}

}  // namespace ryx
