// The circuit's matrix and right-hand side as the transient analysis stamps them: every entry's
// place found once, then resistors and capacitors as four stamps each, sources as their branch
// rows, and each op-amp output as its branch row with the linearized source.
#include <stdexcept>

#include "transient.h"

namespace ryxhost {

namespace {

constexpr double kGmin = 1e-12;  // S from every node to ground, so that no node floats

}  // namespace

void Transient::plan() {
    auto stamp4 = [&](int a, int b) { return Stamp4{sys_.entry(a, a), sys_.entry(a, b), sys_.entry(b, a), sys_.entry(b, b)}; };
    for (const Resistor& r : c_.resistors) resistor_.push_back(stamp4(r.a, r.b));
    for (const Capacitor& cap : c_.capacitors) capacitor_.push_back(stamp4(cap.a, cap.b));
    for (size_t n = 0; n < c_.nodes(); ++n) gmin_.push_back(sys_.entry(static_cast<int>(n), static_cast<int>(n)));
    for (size_t k = 0; k < c_.sources.size(); ++k) {
        const VoltageSource& v = c_.sources[k];
        const int br = c_.source_branch(k);
        source_.push_back({sys_.entry(v.plus, br), sys_.entry(v.minus, br), sys_.entry(br, v.plus), sys_.entry(br, v.minus)});
    }
    for (size_t k = 0; k < c_.opamps.size(); ++k) {
        const OpAmpOutput& o = c_.opamps[k];
        const int br = c_.opamp_branch(k);
        OpAmpStamps s{sys_.entry(o.node, br), sys_.entry(o.ref, br), sys_.entry(br, o.node), sys_.entry(br, o.ref),
                      sys_.entry(br, br), {}};
        for (int c = 0; c < 3; ++c) {
            const ValueSlot& v = c_.values[static_cast<size_t>(o.controls[c])];
            s.control[c] = {sys_.entry(br, v.a), sys_.entry(br, v.b)};
        }
        opamp_.push_back(s);
    }
    sys_.freeze();
}

// The part of the matrix that does not depend on the op-amps' linearizations.
void Transient::base_matrix(bool dc) {
    const int mode = dc ? 1 : 0;
    if (mode == base_mode_) return;
    sys_.clear();
    auto conductance = [&](const Stamp4& s, double g) {
        sys_.add(s.aa, g);
        sys_.add(s.ab, -g);
        sys_.add(s.ba, -g);
        sys_.add(s.bb, g);
    };
    for (size_t k = 0; k < resistor_.size(); ++k) conductance(resistor_[k], 1 / c_.resistors[k].ohms);
    for (size_t k = 0; k < capacitor_.size(); ++k) conductance(capacitor_[k], dc ? 0.0 : c_.capacitors[k].farads / dt_);
    for (int h : gmin_) sys_.add(h, kGmin);
    // A source's branch current is the current it delivers into its plus node.
    auto branch = [&](int node_branch, int ref_branch, int branch_node, int branch_ref) {
        sys_.add(node_branch, -1);
        sys_.add(ref_branch, 1);
        sys_.add(branch_node, 1);
        sys_.add(branch_ref, -1);
    };
    for (const Stamp4& s : source_) branch(s.aa, s.ab, s.ba, s.bb);
    for (const OpAmpStamps& s : opamp_) branch(s.node_branch, s.ref_branch, s.branch_node, s.branch_ref);
    base_ = sys_.values();
    base_mode_ = mode;
    factored_ = false;
}

// Op-amp branch row: v(node) - v(ref) + R I - sum slope * input = Er - sum slope * input at the
// linearization point.
void Transient::factorize() {
    sys_.set_values(base_);
    for (size_t k = 0; k < opamp_.size(); ++k) {
        const OpAmpStamps& s = opamp_[k];
        sys_.add(s.branch_branch, lin_[k].r);
        for (int c = 0; c < 3; ++c) {
            sys_.add(s.control[c][0], -lin_[k].slope[c]);
            sys_.add(s.control[c][1], lin_[k].slope[c]);
        }
    }
    if (!sys_.factorize()) throw std::runtime_error("the circuit's matrix is singular (a loop of voltage sources?)");
    factored_lin_ = lin_;
    factored_ = true;
    ++stats_.factorizations;
}

void Transient::assemble_rhs(double t, bool dc) {
    std::fill(rhs_.begin(), rhs_.end(), 0.0);
    auto inject = [&](int node, double amps) {
        if (node >= 0) rhs_[static_cast<size_t>(node)] += amps;
    };
    for (const CurrentSource& i : c_.currents) {
        inject(i.plus, i.amps);
        inject(i.minus, -i.amps);
    }
    if (!dc)
        for (const Capacitor& cap : c_.capacitors) {
            const double history = cap.farads / dt_ * (voltage(cap.a) - voltage(cap.b));
            inject(cap.a, history);
            inject(cap.b, -history);
        }
    for (size_t k = 0; k < c_.sources.size(); ++k) rhs_[static_cast<size_t>(c_.source_branch(k))] = c_.sources[k].wave.at(t);
    for (size_t k = 0; k < c_.opamps.size(); ++k) {
        const Linearization& l = lin_[k];
        double r = l.er;
        for (int c = 0; c < 3; ++c) r -= l.slope[c] * l.at[c];
        rhs_[static_cast<size_t>(c_.opamp_branch(k))] = r;
    }
}

void Transient::compute_values(const std::vector<double>& x, std::vector<double>& values) const {
    values.resize(c_.values.size());
    auto v = [&](int node) { return node < 0 ? 0.0 : x[static_cast<size_t>(node)]; };
    for (size_t i = 0; i < c_.values.size(); ++i) {
        const ValueSlot& s = c_.values[i];
        values[i] = s.branch >= 0 ? x[static_cast<size_t>(s.branch)] : v(s.a) - v(s.b);
    }
}

double Transient::input(size_t k, int c, const std::vector<double>& values) const {
    return values[static_cast<size_t>(c_.opamps[k].controls[c])];
}

}  // namespace ryxhost
