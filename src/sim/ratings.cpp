#include "sim/ratings.h"

#include <cmath>
#include <optional>
#include <string>

#include "host/locale.h"
#include "host/messages.h"
#include "model/text_buffer.h"
#include "sim/number_format.h"
#include "sim/zone_slots.h"

namespace ryx {

namespace {

// What the tests measure, in the order they are made. P is computed before the first test.
struct Measuring {
    const StepResult& step;
    long double P_W;
};

using Measure = long double (*)(const Measuring&);
using Exceeds = bool (*)(long double value, long double limit);

long double power(const Measuring& m) { return m.P_W; }
// The component's temperature, stored at every check whatever the limits.
long double temperature(const Measuring& m) {
    const StepResult& s = m.step;
    s.TabTemp.set(s.amp.component(), m.P_W * s.amp.slot(kRth_C_per_W) + s.TempAmb_C);
    return s.TabTemp.get(s.amp.component());
}
long double output_current(const Measuring& m) { return m.step.TabX.get(m.step.NumX); }
long double diff_input(const Measuring& m) { return m.step.amp.value(kDiffInputElement, m.step.TabX); }
long double plus_input(const Measuring& m) { return m.step.amp.value(kFirstCommonMode, m.step.TabX); }
long double minus_input(const Measuring& m) { return m.step.amp.value(kSecondCommonMode, m.step.TabX); }
long double supply(const Measuring& m) { return m.step.amp.value(kSupplyElement, m.step.TabX); }
long double offset_null_indice(const Measuring& m) { return m.step.amp.indice(kOffsetNullElement); }

bool above(long double v, long double limit) { return v > limit; }
bool magnitude_above(long double v, long double limit) { return std::fabs(v) > limit; }
bool above_both_rails(long double v, long double limit) { return v > 2 * limit; }
bool negative(long double v, long double) { return v < 0; }

constexpr int kAlways = -1;  // a test without a limit slot

struct Rating {
    int limit_slot;  // a limit of 0 switches the test off
    Measure measure;
    Exceeds exceeds;
    Message head;
    Message tail;
    bool shows_value;  // else the text shows 0
};

constexpr Rating kRatings[] = {
    {kPdMax_W, power, above, MsgHeadAop, MsgDestroyedP, true},
    {kTMax_C, temperature, above, MsgHeadAop, MsgDestroyedTp, true},
    {kIoMax_A, output_current, above, MsgHeadAop, MsgDestroyedI, true},
    {kVidMax_V, diff_input, magnitude_above, MsgHeadDiff, MsgDestroyedV, true},
    {kViMax_V, plus_input, magnitude_above, MsgHeadPlus, MsgDestroyedV, true},
    {kViMax_V, minus_input, magnitude_above, MsgHeadMinus, MsgDestroyedV, true},
    {kVsupply_V, supply, above_both_rails, MsgHeadAop, MsgSupplyFaulty, true},
    {kAlways, offset_null_indice, negative, MsgHeadAop, MsgOffsetFaulty, false},
};

// "Aop" and the component's number.
std::wstring display_name(const AComposant& compo) {
    return std::wstring(fixed_text(compo.RTypCompo)) + std::to_wstring(compo.RangCompo);
}

std::wstring rating_text(const Rating& r, const AComposant& compo, long double shown) {
    return MesLangID(r.head) + display_name(compo) + MesLangID(r.tail) +
           scientific_text(shown, decimal_separator()) + L";";
}

}  // namespace

void check_ratings(const StepResult& step, wchar_t* MesText, int32_t MesLen) {
    const Measuring m{step, std::fabs(step.source_V * step.TabX.get(step.NumX))};
    std::optional<TextBuffer> messages;
    for (const Rating& r : kRatings) {
        const long double value = r.measure(m);
        const long double limit = r.limit_slot == kAlways ? 0.0L : step.amp.slot(r.limit_slot);
        const bool in_force = r.limit_slot == kAlways || limit != 0;
        if (!in_force || !r.exceeds(value, limit)) continue;
        if (!messages) messages = TextBuffer::appending(MesText, MesLen);
        messages->append(rating_text(r, step.amp.compo(), r.shows_value ? value : 0.0L));
    }
}

}  // namespace ryx
