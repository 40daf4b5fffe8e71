#include "library_opamps.h"

#include <cmath>

namespace ryxhost {

namespace {

constexpr size_t kMessageChars = 4096;

}  // namespace

LibraryOpAmps::LibraryOpAmps(Session& session, OpAmpBank& bank, const Circuit& circuit)
    : s_(session),
      bank_(bank),
      c_(circuit),
      tabx_(circuit.values.size()),
      tabxmem_(circuit.values.size()),
      tabsource_(circuit.values.size()),
      tabprev_(circuit.values.size()),
      tabtemp_(bank.size()),
      resistance_(circuit.opamps.size(), 0.0),
      mes_(kMessageChars + 1, L'\0') {}

void LibraryOpAmps::load(const std::vector<double>& values) {
    for (size_t i = 0; i < values.size(); ++i) tabx_.set(i, values[i]);
}

void LibraryOpAmps::remember(const std::vector<double>& values) {
    for (size_t i = 0; i < values.size(); ++i) tabxmem_.set(i, values[i]);
}

// CalOpera reads the previous output at the slot it is given, the own record's; that slot holds
// the source current otherwise, so the previous output stands in it during the call.
double LibraryOpAmps::describe(size_t k, long double dt) {
    const OpAmpOutput& o = c_.opamps[k];
    const long double current = tabx_.get(o.value);
    tabx_.set(o.value, tabprev_.get(o.value));
    ryx::TTabCompoOp op{};
    s_.call("CalOpera", [&] {
        s_.ryx.CalOpera(bank_.tabcompo.ref(), bank_.tabrcompo.ref(), tabx_.ref(), tabxmem_.ref(), s_.lang(),
                        s_.tablib.ref(), o.own_record, 0, &op, o.value, 0, 0, 0, dt, L"", s_.tabsimul.ref(),
                        no_ext_.ref(), no_ext_.ref());
    });
    tabx_.set(o.value, current);
    resistance_[k] = op.R;
    return op.Er;
}

double LibraryOpAmps::source(size_t k, double dt) {
    const OpAmpOutput& o = c_.opamps[k];
    const double er = describe(k, dt);
    hostkit::Ext val = 0;
    int16_t state = 0;
    s_.call("CalCompo", [&] {
        s_.ryx.CalCompo(1, bank_.tabcompo.ref(), bank_.tabrcompo.ref(), s_.lang(), s_.tablib.ref(), o.own_record,
                        tabxmem_.ref(), tabsource_.ref(), &val, tabx_.ref(), o.value, tabprev_.ref(), tabtemp_.ref(), 0,
                        s_.ambient(), dt, 0, mes_.data(), static_cast<int32_t>(kMessageChars), no_arrays_.ref(),
                        &state, s_.tabsimul.ref(), 0);
    });
    if (std::fabs(static_cast<double>(val) - er) > 1e-12 * (1 + std::fabs(er))) ++disagreements_;
    return er;
}

double LibraryOpAmps::source_with(size_t k, const std::array<double, 3>& inputs, double dt) {
    const OpAmpOutput& o = c_.opamps[k];
    long double kept[3];
    for (int c = 0; c < 3; ++c) {
        kept[c] = tabx_.get(o.controls[c]);
        tabx_.set(o.controls[c], inputs[c]);
    }
    const double er = describe(k, dt);
    for (int c = 0; c < 3; ++c) tabx_.set(o.controls[c], kept[c]);
    return er;
}

void LibraryOpAmps::set_previous(size_t k, double er) { tabprev_.set(c_.opamps[k].value, er); }

void LibraryOpAmps::accept(double t, double dt, std::vector<RatingText>& texts) {
    for (size_t k = 0; k < c_.opamps.size(); ++k) {
        const OpAmpOutput& o = c_.opamps[k];
        hostkit::Ext val = 0;
        int16_t state = 0;
        mes_[0] = 0;
        s_.call("CalCompo", [&] {
            s_.ryx.CalCompo(5, bank_.tabcompo.ref(), bank_.tabrcompo.ref(), s_.lang(), s_.tablib.ref(), o.own_record,
                            tabxmem_.ref(), tabsource_.ref(), &val, tabx_.ref(), o.value, tabprev_.ref(),
                            tabtemp_.ref(), 0, s_.ambient(), dt, 0, mes_.data(), static_cast<int32_t>(kMessageChars),
                            no_arrays_.ref(), &state, s_.tabsimul.ref(), 0);
        });
        const std::wstring all(mes_.data());
        size_t pos = 0;
        for (size_t end; (end = all.find(L';', pos)) != std::wstring::npos; pos = end + 1)
            texts.push_back({t, o.component, all.substr(pos, end - pos)});
        if (pos < all.size()) texts.push_back({t, o.component, all.substr(pos)});
    }
}

}  // namespace ryxhost
