// `ryxhost group MODEL [null]`: the group of solver records that InitParCompo writes for one
// placed op-amp, as a SPICE subcircuit another simulator can read: its resistors, capacitors and
// current sources as the library wrote them, every internal node tied to ground by gmin, and the
// output source as a behavioural source of the op-amp's equation (open-loop gain, offset,
// offset-null term and common-mode gain; the clamp on a node of its own) behind the source's own
// resistance. A slew rate becomes a slew block of the simulator's code models between the
// clamped value and the source (the library limits each step's change from the last accepted
// output, which a continuous slew limit is the limit of as the steps shorten; the block is
// transparent at an operating point and in a small-signal sweep). Pins in terminal order: in+ in-
// out null1 v- null5 v+. With `null`, both offset-null terminals count as wired (the offset is
// then the null term's alone).
#include "commands.h"
#include "library/facts.h"
#include "library/group_wiring.h"
#include "library/opamp_bank.h"
#include "model/zone_slots.h"
#include "output/console.h"
#include "util/numbers.h"

namespace ryxhost {

namespace {

constexpr const char* kPinNames[kOpAmpTerminals] = {"inp", "inm", "out", "null1", "vn", "null5", "vp"};
constexpr double kOwnResistance = 0.01;  // ohm, the series resistance CalOpera describes
constexpr double kGmin = 1e-12;          // S, from every internal node to ground

std::string num(double v) { return format_number(v, 17); }

}  // namespace

int group_command(Session& session, const std::string& model, bool nulls_wired) {
    const int number = session.model_number(model);
    if (number < 0) {
        print_err("unknown model '" + model + "' (ryxhost list shows the models)\n");
        return kUsage;
    }
    std::array<bool, 7> pins = kSignalAndSupplyPins;
    if (nulls_wired) pins.fill(true);
    OpAmpBank bank(session, {OpAmpPlacement{number, pins}});
    bank.expand();
    const ryx::RComposant* rec = &bank.tabrcompo[0];
    std::array<int, kOpAmpTerminals> terminal{};
    for (int t = 0; t < kOpAmpTerminals; ++t) terminal[t] = t;
    int next = kOpAmpTerminals;
    const auto ends = wire_group(rec, kGroupSize, terminal, [&] { return next++; });
    auto node = [](int n) { return n == kGround ? std::string("0") : n < kOpAmpTerminals ? kPinNames[n] : "i" + std::to_string(n); };
    auto volts = [&](int r) {
        const std::string a = node(ends[r][0]), b = node(ends[r][1]);
        return b == "0" ? "V(" + a + ")" : "V(" + a + "," + b + ")";
    };

    std::string s = "* " + model + " as RyxAop.dll's group of solver records" + (nulls_wired ? ", offset-null pins wired" : "") + "\n";
    s += ".subckt ryx_" + model + (nulls_wired ? "_null" : "");
    for (const char* p : kPinNames) s += std::string(" ") + p;
    s += "\n";
    for (int r = 0; r < kGroupSize; ++r) {
        const ryx::RComposant& x = rec[r];
        const std::string id = std::to_string(r);
        if (x.RComposant != kPlainElementCode) continue;
        const double v = x.RDonne[0];
        switch (x.RNumCompo) {
            case ryx::kResistor: s += "R" + id + " " + node(ends[r][0]) + " " + node(ends[r][1]) + " " + num(v) + "\n"; break;
            case ryx::kCapacitor:
                if (v > 0) s += "C" + id + " " + node(ends[r][0]) + " " + node(ends[r][1]) + " " + num(v) + "\n";
                break;
            // The record's value is driven out of its end 0.
            case ryx::kCurrentSource: s += "I" + id + " " + node(ends[r][1]) + " " + node(ends[r][0]) + " " + num(v) + "\n"; break;
            default: break;
        }
    }
    const int own = kOwnRecord;
    const ryx::TZonePar& z = bank.zone(0);
    const double gain = z.Dpt[ryx::kAvol_V_per_mV] * 1000, vsat = z.Dpt[ryx::kVsat_V];
    const std::string null_term = rec[own + ryx::kToOffsetNull].RNbBorn == 2
                                      ? " + (abs(" + volts(own + ryx::kToOffsetNull) + ") - " + num(z.Dpt[ryx::kVnull_V]) + ")"
                                      : std::string();
    s += "Blin lin 0 V = " + num(gain) + " * " + volts(own + kControlOffsets[0]) + " + " + num(z.Dpt[ryx::kVos_V]) + null_term +
         " + " + num(z.Dpt[ryx::kAcm]) + " * (" + volts(own + kControlOffsets[1]) + " + " + volts(own + kControlOffsets[2]) +
         ") / 2\n";
    const std::string ref = node(ends[own][1]);
    const double slew = model_figures(z).slew_rate;
    const std::string clamped = slew > 0 ? "lim" : "emf";
    s += "Bsrc " + clamped + " " + ref + " V = " + (vsat > 0 ? "max(min(V(lin), " + num(vsat) + "), " + num(-vsat) + ")" : std::string("V(lin)")) + "\n";
    if (slew > 0) {
        s += "Aslew %vd(lim " + ref + ") %vd(emf " + ref + ") slew_" + model + "\n";
        s += ".model slew_" + model + " slew(rise_slope=" + num(slew) + " fall_slope=" + num(slew) + ")\n";
    }
    s += "Rsrc " + node(ends[own][0]) + " emf " + num(kOwnResistance) + "\n";
    for (int n = kOpAmpTerminals; n < next; ++n) s += "Rgmin" + std::to_string(n) + " " + node(n) + " 0 " + num(1 / kGmin) + "\n";
    s += ".ends\n";
    print_out(s);
    return kOk;
}

}  // namespace ryxhost
