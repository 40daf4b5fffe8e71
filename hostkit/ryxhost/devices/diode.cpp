// Junction diode: Shockley's law IS (exp(v / (N Vt)) - 1), a reverse breakdown at BV that carries
// IBV there, a series resistance RS on an internal node, and gmin across the junction. Newton's
// step of the junction voltage is limited on the exponential (so that an iterate never lands
// where exp() overflows), and a solution converges when its voltage and current agree with the
// linearization they were solved with. Its junction stores charge (devices/junction_charge.h):
// in time the integrator gives that charge's rate, in a small-signal sweep it is jwC at the
// operating point.
#include <algorithm>
#include <cmath>

#include "devices/factories.h"
#include "devices/junction_charge.h"

namespace ryxhost {

namespace {

constexpr double kBoltzmannOverCharge = 8.617333262e-5;  // V/K
constexpr double kZeroCelsius = 273.15;                  // K

struct Junction {
    double id, gd;
};

class Diode : public Device {
public:
    Diode(const std::string& name, int anode, int cathode, const DiodeModel& m, double celsius)
        : Device(name), anode_(anode), cathode_(cathode), m_(m), charge_{m.cjo, m.vj, m.m, m.fc, m.tt} {
        // IS at the temperature, from its value at TNOM, as SPICE has it:
        // IS(T) = IS (T/Tnom)^(XTI/N) exp((T/Tnom - 1) EG / (N Vt(T))).
        const double t = celsius + kZeroCelsius, ratio = t / (m.tnom + kZeroCelsius);
        m_.is = m.is * std::pow(ratio, m.xti / m.n) * std::exp((ratio - 1) * m.eg / (m.n * kBoltzmannOverCharge * t));
        vte_ = m.n * kBoltzmannOverCharge * t;
        vcrit_ = vte_ * std::log(vte_ / (std::sqrt(2.0) * m_.is));
        // The knee at which the reverse current reaches IBV.
        xbv_ = std::isfinite(m.bv) ? m.bv - vte_ * std::log(std::max(m.ibv / m_.is, 1.0)) : m.bv;
    }

    void setup(Setup& s) override {
        junction_ = anode_;
        if (m_.rs > 0) {
            junction_ = s.new_node(name() + ":a");
            series_ = Stamp4::of(s, anode_, junction_);
        }
        stamp_ = Stamp4::of(s, junction_, cathode_);
        if (charge_.any()) slot_ = s.new_charge();
    }

    bool stores_charge() const override { return charge_.any(); }
    void state_charges(const std::vector<double>& x, Integrator& in) const override {
        if (slot_ < 0) return;
        const double v = node_value(x, junction_) - node_value(x, cathode_);
        in.set_charge(slot_, 1, stored(v).q, Integrator::Variable::kCharge);
    }

    bool nonlinear() const override { return true; }

    void load(const LoadContext& c) override {
        if (m_.rs > 0) series_.conductance(c.matrix, 1 / m_.rs);
        double v = c.v(junction_) - c.v(cathode_);
        if (!linearized_) v = c.mode == Mode::kOperatingPoint ? vcrit_ : v;
        else v = limit(v, v_lin_);
        limited_ = linearized_ && v != c.v(junction_) - c.v(cathode_);
        v_lin_ = v;
        lin_ = law(v, c.options.gmin);
        linearized_ = true;
        double id = lin_.id, gd = lin_.gd;
        if (slot_ >= 0 && c.integrator) {
            // The charge's rate, its companion linearized at v: i = g q(v) - source.
            const Charge q = stored(v);
            const Companion k = c.integrator->companion(slot_, 1);
            id += k.g * q.q - k.source;
            gd += k.g * q.c;
        }
        stamp_.conductance(c.matrix, gd);
        const double norton = id - gd * v;
        c.inject(junction_, -norton);
        c.inject(cathode_, norton);
    }

    bool converged(const CheckContext& c) override {
        if (limited_) return false;
        const double v = c.v(junction_) - c.v(cathode_);
        const SolverOptions& o = c.options;
        if (std::fabs(v - v_lin_) > o.reltol * std::max(std::fabs(v), std::fabs(v_lin_)) + o.vntol) return false;
        const double actual = law(v, o.gmin).id, predicted = lin_.id + lin_.gd * (v - v_lin_);
        return std::fabs(actual - predicted) <= o.reltol * std::max(std::fabs(actual), std::fabs(predicted)) + o.abstol;
    }

    void load_ac(const AcContext& c) override {
        if (m_.rs > 0) series_.conductance(c.matrix, std::complex<double>(1 / m_.rs));
        const double v = node_value(c.op, junction_) - node_value(c.op, cathode_);
        stamp_.conductance(c.matrix, std::complex<double>(law(v, 0).gd, c.omega * stored(v).c));
    }

    double current(const std::vector<double>& x) const override {
        return law(node_value(x, junction_) - node_value(x, cathode_), 0).id;
    }

private:
    // The junction's charge at v: depletion and diffusion (TT times the current without gmin).
    Charge stored(double v) const {
        const Junction j = law(v, 0);
        return charge_.at(v, j.id, j.gd);
    }

    Junction law(double v, double gmin) const {
        Junction j{};
        if (v >= -3 * vte_) {
            const double e = std::exp(v / vte_);
            j = {m_.is * (e - 1), m_.is * e / vte_};
        } else if (!std::isfinite(xbv_) || v >= -xbv_) {
            const double a = 3 * vte_ / (v * std::exp(1.0)), a3 = a * a * a;
            j = {-m_.is * (1 + a3), m_.is * 3 * a3 / v};
        } else {
            const double e = std::exp(-(xbv_ + v) / vte_);
            j = {-m_.is * e, m_.is * e / vte_};
        }
        return {j.id + gmin * v, j.gd + gmin};
    }

    // Limits a step of the junction voltage on the exponential, forward and in breakdown.
    double limit(double v, double old) const {
        auto pnj = [&](double vnew, double vold) {
            if (vnew > vcrit_ && std::fabs(vnew - vold) > 2 * vte_) {
                if (vold > 0) {
                    const double arg = 1 + (vnew - vold) / vte_;
                    return arg > 0 ? vold + vte_ * std::log(arg) : vcrit_;
                }
                return vte_ * std::log(vnew / vte_);
            }
            return vnew;
        };
        if (std::isfinite(xbv_) && v < std::min(0.0, -xbv_ + 10 * vte_))
            return -(pnj(-(v + xbv_), -(old + xbv_)) + xbv_);
        return pnj(v, old);
    }

    int anode_, cathode_, junction_ = -1;
    DiodeModel m_;
    JunctionCharge charge_;
    int slot_ = -1;  // the integrator's, where the junction stores charge
    double vte_, vcrit_, xbv_;
    Stamp4 stamp_, series_;
    bool linearized_ = false, limited_ = false;
    double v_lin_ = 0;
    Junction lin_{};
};

}  // namespace

std::unique_ptr<Device> make_diode(const std::string& name, int anode, int cathode, const DiodeModel& model,
                                   double celsius) {
    return std::make_unique<Diode>(name, anode, cathode, model, celsius);
}

}  // namespace ryxhost
