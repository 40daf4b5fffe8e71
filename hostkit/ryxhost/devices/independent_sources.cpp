// Independent voltage and current sources: their DC value at an operating point, their waveform
// in time (with its corners as time points), their AC phasor in a small-signal sweep.
#include "devices/factories.h"

namespace ryxhost {

namespace {

// Fixes v(plus) - v(minus) through a branch row whose right-hand side is the source's value. The
// matrix part is constant: a sweep, a waveform or source stepping changes the right-hand side
// alone.
class VoltageSource : public IndependentSource {
public:
    VoltageSource(const std::string& name, int plus, int minus, const Waveform& w, double dc, std::complex<double> ac)
        : IndependentSource(name, w, dc, ac), plus_(plus), minus_(minus) {}
    void setup(Setup& s) override {
        br_ = s.new_branch(name() + "#branch");
        stamp_ = BranchStamp::of(s, plus_, minus_, br_);
    }
    void load(const LoadContext& c) override {
        stamp_.incidence(c.matrix);
        // A 10 V source at a source factor of 0.5 puts 5 here.
        c.inject(br_, value(c));
    }
    void load_ac(const AcContext& c) override {
        stamp_.incidence(c.matrix);
        c.rhs[static_cast<size_t>(br_)] += ac();
    }
    // Positive when the source delivers into plus: the incidence puts -1 in that node's row, so 10
    // V across 1 kOhm reads +10 mA.
    double current(const std::vector<double>& x) const override { return x[static_cast<size_t>(br_)]; }
    int branch() const override { return br_; }

private:
    int plus_, minus_;
    int br_ = -1;
    BranchStamp stamp_;
};

class CurrentSource : public IndependentSource {
public:
    CurrentSource(const std::string& name, int from, int to, const Waveform& w, double dc, std::complex<double> ac)
        : IndependentSource(name, w, dc, ac), from_(from), to_(to) {}
    // Its current depends on no unknown, so it needs neither a branch nor a matrix entry.
    void setup(Setup&) override {}
    void load(const LoadContext& c) override {
        const double i = value(c);
        // A node's right-hand side counts current entering it, hence plus at `to` and minus at
        // `from`; inject skips a negative row.
        c.inject(to_, i);
        c.inject(from_, -i);
    }
    void load_ac(const AcContext& c) override {
        // Written without inject, so the negative index of a grounded end must be tested here
        // before it becomes a size_t.
        if (to_ >= 0) c.rhs[static_cast<size_t>(to_)] += ac();
        if (from_ >= 0) c.rhs[static_cast<size_t>(from_)] -= ac();
    }
    // The unscaled DC value, whatever the solution passed in; neither the waveform nor the source
    // factor enters.
    double current(const std::vector<double>&) const override { return dc(); }

private:
    int from_, to_;
};

}  // namespace

std::unique_ptr<IndependentSource> make_voltage_source(const std::string& name, int plus, int minus, const Waveform& wave,
                                                       double dc, std::complex<double> ac) {
    return std::make_unique<VoltageSource>(name, plus, minus, wave, dc, ac);
}

std::unique_ptr<IndependentSource> make_current_source(const std::string& name, int from, int to, const Waveform& wave,
                                                       double dc, std::complex<double> ac) {
    return std::make_unique<CurrentSource>(name, from, to, wave, dc, ac);
}

}  // namespace ryxhost
