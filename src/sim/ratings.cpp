#include "sim/ratings.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "host/locale.h"
#include "host/messages.h"
#include "model/text_buffer.h"
#include "sim/number_format.h"
#include "model/zone_slots.h"

namespace ryx {

namespace {

// What the tests measure, in the order they are made, and how each compares with its limit.
enum class Quantity : uint8_t { Power, Temperature, OutputCurrent, DiffInput, PlusInput, MinusInput, Supply, OffsetNull };
enum class Exceeds : uint8_t { Above, MagnitudeAbove, AboveBothRails, Negative };

// The component's temperature is stored at every check whatever the limits.
long double measure(Quantity q, const StepResult& s, long double P_W) {
    switch (q) {
        case Quantity::Power: return P_W;
        case Quantity::Temperature:
            s.TabTemp.set(s.amp.component(), P_W * s.amp.slot(kRth_C_per_W) + s.TempAmb_C);
            return s.TabTemp.get(s.amp.component());
        case Quantity::OutputCurrent: return s.TabX.get(s.NumX);
        case Quantity::DiffInput: return s.amp.value(kDiffInputElement, s.TabX);
        case Quantity::PlusInput: return s.amp.value(kFirstCommonMode, s.TabX);
        case Quantity::MinusInput: return s.amp.value(kSecondCommonMode, s.TabX);
        case Quantity::Supply: return s.amp.value(kSupplyElement, s.TabX);
        case Quantity::OffsetNull: return s.amp.indice(kOffsetNullElement);
    }
    return 0;
}

bool exceeds(Exceeds e, long double v, long double limit) {
    switch (e) {
        case Exceeds::Above: return v > limit;
        case Exceeds::MagnitudeAbove: return std::fabs(v) > limit;
        case Exceeds::AboveBothRails: return v > 2 * limit;
        case Exceeds::Negative: return v < 0;
    }
    return false;
}

constexpr int kAlways = -1;  // a test without a limit slot

struct Rating {
    int limit_slot;  // a limit of 0 switches the test off
    Quantity measure;
    Exceeds exceeds;
    Message head;
    Message tail;
    bool shows_value;  // else the text shows 0
};

constexpr Rating kRatings[] = {
    {kPdMax_W, Quantity::Power, Exceeds::Above, MsgHeadAop, MsgDestroyedP, true},
    {kTMax_C, Quantity::Temperature, Exceeds::Above, MsgHeadAop, MsgDestroyedTp, true},
    {kIoMax_A, Quantity::OutputCurrent, Exceeds::Above, MsgHeadAop, MsgDestroyedI, true},
    {kVidMax_V, Quantity::DiffInput, Exceeds::MagnitudeAbove, MsgHeadDiff, MsgDestroyedV, true},
    {kViMax_V, Quantity::PlusInput, Exceeds::MagnitudeAbove, MsgHeadPlus, MsgDestroyedV, true},
    {kViMax_V, Quantity::MinusInput, Exceeds::MagnitudeAbove, MsgHeadMinus, MsgDestroyedV, true},
    {kVsupply_V, Quantity::Supply, Exceeds::AboveBothRails, MsgHeadAop, MsgSupplyFaulty, true},
    {kAlways, Quantity::OffsetNull, Exceeds::Negative, MsgHeadAop, MsgOffsetFaulty, false},
};

// Head, "Aop" and the component's number, tail, value and ";", appended piece by piece: the
// buffer cuts them at its limit exactly as it would cut the whole text.
void append_rating_text(TextBuffer& messages, const Rating& r, const AComposant& compo, long double shown,
                        wchar_t separator) {
    wchar_t number[8];
    int n = 0;
    for (uint32_t v = compo.RangCompo; n == 0 || v != 0; v /= 10) number[n++] = static_cast<wchar_t>(L'0' + v % 10);
    std::reverse(number, number + n);
    messages.append(MesLangID(r.head));
    messages.append(fixed_text(compo.RTypCompo));
    messages.append(std::wstring_view(number, static_cast<size_t>(n)));
    messages.append(MesLangID(r.tail));
    messages.append(scientific_text(shown, separator));
    messages.append(L";");
}

}  // namespace

void check_ratings(const StepResult& step, wchar_t* MesText, int32_t MesLen) {
    const long double P_W = std::fabs(step.source_V * step.TabX.get(step.NumX));
    std::optional<TextBuffer> messages;
    wchar_t separator = L'.';
    for (const Rating& r : kRatings) {
        const long double value = measure(r.measure, step, P_W);
        const long double limit = r.limit_slot == kAlways ? 0.0L : step.amp.slot(r.limit_slot);
        const bool in_force = r.limit_slot == kAlways || limit != 0;
        if (!in_force || !exceeds(r.exceeds, value, limit)) continue;
        if (!messages) {
            messages = TextBuffer::appending(MesText, MesLen);
            separator = decimal_separator();
        }
        append_rating_text(*messages, r, step.amp.compo(), r.shows_value ? value : 0.0L, separator);
    }
}

}  // namespace ryx
