// Independent voltage and current sources: their DC value at an operating point, their waveform
// in time (with its corners as time points), their AC phasor in a small-signal sweep.
#include "devices.h"

namespace ryxhost {

namespace {

class VoltageSource : public IndependentSource {
public:
    VoltageSource(const std::string& name, int plus, int minus, const Waveform& w, double dc, std::complex<double> ac)
        : IndependentSource(name), plus_(plus), minus_(minus), wave_(w), dc_(dc), ac_(ac) {}
    void setup(Setup& s) override {
        br_ = s.new_branch(name() + "#branch");
        stamp_ = BranchStamp::of(s, plus_, minus_, br_);
    }
    void load(const LoadContext& c) override {
        if (!c.matrix_kept) stamp_.incidence(c.matrix);
        c.inject(br_, c.source_factor * (c.dc_values ? dc_ : wave_.at(c.time)));
    }
    void load_ac(const AcContext& c) override {
        stamp_.incidence(c.matrix);
        c.rhs[static_cast<size_t>(br_)] += ac_;
    }
    void breakpoints(double from, double to, std::vector<double>& out) const override { wave_.corners(from, to, out); }
    bool timed() const override { return wave_.kind != Waveform::kDc; }
    double current(const std::vector<double>& x) const override { return x[static_cast<size_t>(br_)]; }
    int branch() const override { return br_; }
    void set_dc(double v) override { dc_ = v; }
    double dc() const override { return dc_; }

private:
    int plus_, minus_;
    Waveform wave_;
    double dc_;
    std::complex<double> ac_;
    int br_ = -1;
    BranchStamp stamp_;
};

class CurrentSource : public IndependentSource {
public:
    CurrentSource(const std::string& name, int from, int to, const Waveform& w, double dc, std::complex<double> ac)
        : IndependentSource(name), from_(from), to_(to), wave_(w), dc_(dc), ac_(ac) {}
    void setup(Setup&) override {}
    void load(const LoadContext& c) override {
        const double i = c.source_factor * (c.dc_values ? dc_ : wave_.at(c.time));
        c.inject(to_, i);
        c.inject(from_, -i);
    }
    void load_ac(const AcContext& c) override {
        if (to_ >= 0) c.rhs[static_cast<size_t>(to_)] += ac_;
        if (from_ >= 0) c.rhs[static_cast<size_t>(from_)] -= ac_;
    }
    void breakpoints(double from, double to, std::vector<double>& out) const override { wave_.corners(from, to, out); }
    bool timed() const override { return wave_.kind != Waveform::kDc; }
    double current(const std::vector<double>&) const override { return dc_; }
    void set_dc(double v) override { dc_ = v; }
    double dc() const override { return dc_; }

private:
    int from_, to_;
    Waveform wave_;
    double dc_;
    std::complex<double> ac_;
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
