#include "sim/ratings.h"

#include <cmath>
#include <string_view>

#include "host/locale.h"
#include "host/messages.h"
#include "model/range_error.h"
#include "model/text_buffer.h"
#include "model/zone_slots.h"
#include "sim/number_format.h"

namespace ryx {

namespace {

// The words of each text, in the order of the tests.
enum RatingText : uint8_t { kPower, kTemperature, kOutputCurrent, kDiffInput, kPlusInput, kMinusInput, kSupply, kOffset };

struct Wording {
    Message head;
    Message tail;
};

constexpr Wording kWordings[] = {
    {MsgHeadAop, MsgDestroyedP},   {MsgHeadAop, MsgDestroyedTp},   {MsgHeadAop, MsgDestroyedI},
    {MsgHeadDiff, MsgDestroyedV},  {MsgHeadPlus, MsgDestroyedV},   {MsgHeadMinus, MsgDestroyedV},
    {MsgHeadAop, MsgSupplyFaulty}, {MsgHeadAop, MsgOffsetFaulty},
};

// The texts of one check, appended to the host's buffer, which is first looked at when the
// first text is due. Each piece is cut at the buffer's limit, so that a text that does not fit
// is cut exactly as the whole text would be, and the text ends with its null.
class RatingTexts {
public:
    RatingTexts(const AComposant& compo, wchar_t* MesText, int32_t MesLen)
        : compo_(compo), text_(MesText), limit_(MesLen) {}

    // Head, the display name ("Aop" and the component's number), tail, value and ";".
    __attribute__((noinline, cold)) void add(RatingText t, long double shown) {
        if (length_ < 0) open();
        put(MesLangID(kWordings[t].head));
        put(std::wstring_view(name_, name_length_));
        put(MesLangID(kWordings[t].tail));
        put(NumberText(shown, separator_).view());
        put(L";");
        text_[length_] = 0;
    }

private:
    // A negative limit is the library's range error here, at the first text.
    void open() {
        if (limit_ < 0) index_error();
        length_ = 0;
        while (length_ < limit_ && text_[length_] != 0) ++length_;
        separator_ = decimal_separator();
        const std::wstring_view type = fixed_text(compo_.RTypCompo);
        name_length_ = type.copy(name_, type.size());
        wchar_t digits[5];
        size_t n = 0;
        for (uint32_t v = compo_.RangCompo; n == 0 || v != 0; v /= 10) digits[n++] = static_cast<wchar_t>(L'0' + v % 10);
        while (n > 0) name_[name_length_++] = digits[--n];
    }
    void put(std::wstring_view piece) {
        const size_t room = static_cast<size_t>(limit_ - length_);
        const size_t n = piece.size() < room ? piece.size() : room;
        for (size_t k = 0; k < n; ++k) text_[length_ + k] = piece[k];
        length_ += static_cast<int32_t>(n);
    }

    const AComposant& compo_;
    wchar_t* text_;
    int32_t limit_;
    int32_t length_ = -1;  // -1 until the buffer is looked at
    wchar_t separator_ = L'.';
    wchar_t name_[kTypeNameLen + 5];
    size_t name_length_ = 0;
};

// A limit of 0 switches its test off; the tests are strictly greater.
bool above(long double v, double limit) { return limit != 0 && v > static_cast<long double>(limit); }
bool magnitude_above(long double v, double limit) { return limit != 0 && std::fabs(v) > static_cast<long double>(limit); }

}  // namespace

bool RatingInputs::tame() const {
    const double* d = amp.zone().Dpt;
    bool ok = tame_extended(&TempAmb_C) & tame_double(d[kPdMax_W]) & tame_double(d[kRth_C_per_W]) &
              tame_double(d[kTMax_C]) & tame_double(d[kIoMax_A]) & tame_double(d[kVidMax_V]) &
              tame_double(d[kViMax_V]) & tame_double(d[kVsupply_V]);
    if (!amp.group_inside()) return false;  // a member's test could fail before its value is read
    if (TabX.holds(NumX)) ok &= tame_extended(TabX.at(NumX));
    const int16_t supply = amp.indice(kSupplyElement);
    if (supply >= 0 && TabX.holds(supply)) ok &= tame_extended(TabX.at(supply));
    return ok;
}

// Straight through in the order of the tests; every value is read from the host's storage at its
// test, after what the tests before it have written.
void check_ratings(const RatingInputs& in, long double source_V, wchar_t* MesText, int32_t MesLen) {
    const double* d = in.amp.zone().Dpt;
    const int32_t A = in.amp.component();
    RatingTexts texts(in.amp.compo(), MesText, MesLen);
    const long double P_W = std::fabs(source_V * in.TabX.get(in.NumX));
    if (above(P_W, d[kPdMax_W])) texts.add(kPower, P_W);
    // The component's temperature is stored at every check whatever the limits.
    // What a store of an 80-bit value leaves is what is read back: the value itself.
    const long double T_C = P_W * static_cast<long double>(d[kRth_C_per_W]) + in.TempAmb_C;
    in.TabTemp.set(A, T_C);
    if (above(T_C, d[kTMax_C])) texts.add(kTemperature, T_C);
    const long double I_A = in.TabX.get(in.NumX);  // signed: a current into the output is no fault
    if (above(I_A, d[kIoMax_A])) texts.add(kOutputCurrent, I_A);
    const long double Vd_V = in.amp.value(kDiffInputElement, in.TabX);
    if (magnitude_above(Vd_V, d[kVidMax_V])) texts.add(kDiffInput, Vd_V);
    const long double Va_V = in.amp.value(kFirstCommonMode, in.TabX);
    if (magnitude_above(Va_V, d[kViMax_V])) texts.add(kPlusInput, Va_V);
    const long double Vb_V = in.amp.value(kSecondCommonMode, in.TabX);
    if (magnitude_above(Vb_V, d[kViMax_V])) texts.add(kMinusInput, Vb_V);
    const long double Vs_V = in.amp.value(kSupplyElement, in.TabX);  // signed, against both rails
    if (d[kVsupply_V] != 0 && Vs_V > 2 * static_cast<long double>(d[kVsupply_V])) texts.add(kSupply, Vs_V);
    if (in.amp.indice(kOffsetNullElement) < 0) texts.add(kOffset, 0.0L);
}

}  // namespace ryx
