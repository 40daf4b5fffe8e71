/*
 * Runs the library's source calculations for single op-amps over value arrays that all of them
 * share. The caller sizes the arrays with resize and loads values and memories; iterate or
 * source_with then evaluates the source, and accept closes a step and gathers its rating texts.
 * Evaluations lend slots of these arrays to the library and put the old contents back afterwards.
 */
#include "library/opamp_calls.h"

#include <cmath>
#include <cwchar>

#include "solver_calls.h"

namespace ryxhost {

// Temperatures and resistances are indexed by op-amp, not by slot, so they are sized here and
// resize leaves them alone. A resistance reads 0 until the op-amp's first description.
LibraryOpAmps::LibraryOpAmps(Session& session, OpAmpBank& bank)
    : s_(session), bank_(bank), tabtemp_(bank.size()), resistance_(bank.size(), 0.0), mes_(kMessageChars + 1, L'\0') {}

void LibraryOpAmps::resize(size_t slots) {
    for (hostkit::ExtArray* a : {&tabx_, &tabxmem_, &tabsource_, &tabprev_}) a->resize(slots);
}

// CalOpera reads the previous output at the slot it is given, the own record's; that slot holds
// the source current otherwise, so the previous output stands in it during the call.
double LibraryOpAmps::describe(const OwnRecord& o, long double dt) {
    const long double current = tabx_.get(static_cast<size_t>(o.value));
    tabx_.set(static_cast<size_t>(o.value), tabprev_.get(static_cast<size_t>(o.value)));
    ryx::TTabCompoOp op{};
    s_.call("CalOpera", [&] {
        s_.ryx.CalOpera(bank_.tabcompo.ref(), bank_.tabrcompo.ref(), tabx_.ref(), tabxmem_.ref(), s_.lang(),
                        s_.tablib.ref(), o.record, 0, &op, o.value, 0, 0, 0, dt, L"", s_.tabsimul.ref(), no_ext_.ref(),
                        no_ext_.ref());
    });
    // The source current goes back before CalCompo runs in iterate, since that call gets the
    // previous output separately, through tabprev_.
    tabx_.set(static_cast<size_t>(o.value), current);
    resistance_[o.component] = op.R;
    return op.Er;
}

// The call holds pointers to val, state and the member arrays, so the caller's two variables must
// live until CalCompo returns.
hostkit::CalCompoCall LibraryOpAmps::cal_call(const OwnRecord& o, double dt, hostkit::Ext* val, int16_t* state) {
    hostkit::CalCompoCall c{};
    c.tabcompo = bank_.tabcompo.ref();
    c.tabrcompo = bank_.tabrcompo.ref();
    c.lang = s_.lang();
    c.tablib = s_.tablib.ref();
    c.num_rcompo = o.record;
    c.tabxmem = tabxmem_.ref();
    c.tabsource = tabsource_.ref();
    c.val_source = val;
    c.tabx = tabx_.ref();
    c.num_x = o.value;
    c.tabprev = tabprev_.ref();
    c.tabtemp = tabtemp_.ref();
    c.temp_amb_C = s_.ambient();
    c.delta_t_s = dt;
    c.mes_text = mes_.data();
    // One less than the buffer's size, which leaves the last character as a terminator.
    c.mes_len = static_cast<int32_t>(kMessageChars);
    c.cal_state = state;
    c.unread_arrays = no_arrays_.ref();
    c.tabsimul = s_.tabsimul.ref();
    return c;
}

double LibraryOpAmps::iterate(const OwnRecord& o, double dt) {
    const double er = describe(o, dt);
    hostkit::Ext val = 0;
    int16_t state = 0;
    hostkit::CalCompoCall call = cal_call(o, dt, &val, &state);
    call.mode = ryx::kCalComputeSource;
    s_.call("CalCompo", [&] { hostkit::cal_compo(s_.ryx, call); });
    // The tolerance is relative for large values and absolute near zero: at er = 10 it is 1.1e-11.
    // A mismatch is only counted; the value from CalOpera is returned either way.
    if (std::fabs(static_cast<double>(val) - er) > 1e-12 * (1 + std::fabs(er))) ++disagreements_;
    return er;
}

double LibraryOpAmps::null_term(const OwnRecord& o) const {
    const int slot = bank_.tabrcompo[static_cast<size_t>(o.record + ryx::kToOffsetNull)].Indice;
    // A negative slot means the element has no value. Otherwise a memory of -0.5 V with a
    // reference of 0.4 V gives 0.1 V, as the sign is dropped first.
    if (slot < 0) return 0;
    return static_cast<double>(std::fabs(tabxmem_.get(static_cast<size_t>(slot))) -
                               static_cast<long double>(bank_.zone(o.component).Dpt[ryx::kVnull_V]));
}

// Swaps in the trial inputs, evaluates the source and restores the loaded values, so that slopes
// can be taken without disturbing the iterate. The description also updates the stored resistance.
double LibraryOpAmps::source_with(const OwnRecord& o, const SourceInputs& inputs, double dt) {
    long double kept[3], kept_memory = 0;
    for (int c = 0; c < 3; ++c) {
        kept[c] = tabx_.get(static_cast<size_t>(o.controls[c]));
        tabx_.set(static_cast<size_t>(o.controls[c]), inputs[c]);
    }
    const size_t null_slot = static_cast<size_t>(o.null_slot);
    // Without an offset-null slot, inputs[3] is ignored.
    if (o.null_slot >= 0) {
        kept_memory = tabxmem_.get(null_slot);
        tabxmem_.set(null_slot, inputs[3]);
    }
    const double er = describe(o, dt);
    for (int c = 0; c < 3; ++c) tabx_.set(static_cast<size_t>(o.controls[c]), kept[c]);
    if (o.null_slot >= 0) tabxmem_.set(null_slot, kept_memory);
    return er;
}

void LibraryOpAmps::accept(const OwnRecord& o, double t, double dt, std::vector<RatingText>& texts) {
    hostkit::Ext val = 0;
    int16_t state = 0;
    // The buffer is shared with iterate, so it is emptied first; otherwise text left by an earlier
    // call could be taken for this point's.
    mes_[0] = 0;
    hostkit::CalCompoCall call = cal_call(o, dt, &val, &state);
    call.mode = ryx::kCalAcceptStep;
    s_.call("CalCompo", [&] { hostkit::cal_compo(s_.ryx, call); });
    // The texts are cut out of the message where they stand: one allocation each.
    const wchar_t* text = mes_.data();
    // Semicolons end the texts: "a;b" and "a;b;" both give a and b, the unterminated b being
    // picked up after the loop.
    for (const wchar_t* end; (end = std::wcschr(text, L';')) != nullptr; text = end + 1)
        texts.push_back({t, o.component, std::wstring(text, end)});
    // Skipped when the message is empty or ends in a semicolon, so no empty text is added for the
    // tail.
    if (*text) texts.push_back({t, o.component, std::wstring(text)});
}

}  // namespace ryxhost
