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

// The words of each test's text, in the order of the tests.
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
    __attribute__((noinline, cold)) void add(RatingTest t, long double shown) {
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

// The value that the text of exceeded test `t` shows, read again where the inline test found it.
long double shown_value(const RatingInputs& in, RatingTest t, long double source_V) {
    switch (t) {
        case kPower: return power_W(in, source_V);
        case kTemperature: return in.TabTemp.get(in.amp.component());
        case kOutputCurrent: return in.TabX.get(in.NumX);
        case kOffset: return 0.0L;
        default: return in.amp.value(kTestedMember[t], in.TabX);
    }
}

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

void report_ratings_from(const RatingInputs& in, RatingTest first, const void* source_at, wchar_t* MesText,
                         int32_t MesLen) {
    RatingTexts texts(in.amp.compo(), MesText, MesLen);
    const long double source_V = load_extended(source_at);
    const long double shown = shown_value(in, first, source_V);
    texts.add(first, shown);
    if (first == kOffset) return;
    // After the power test `shown` is the power, which the temperature needs.
    rating_tests(in, source_V, static_cast<RatingTest>(first + 1), shown, [&](RatingTest t, long double v) {
        texts.add(t, v);
        return true;
    });
}

}  // namespace ryx
