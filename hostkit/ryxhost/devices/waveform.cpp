#include "devices/waveform.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace ryxhost {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDefaultEdge = 1e-12;  // s, a PULSE's rise or fall left out or given as 0

std::string shown(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

constexpr WaveformShape kShapes[] = {
    {"dc", Waveform::kDc, 1, 1},
    {"pulse", Waveform::kPulse, 2, 7},
    {"sin", Waveform::kSin, 3, 6},
    {"pwl", Waveform::kPwl, 2, 0},
    {"exp", Waveform::kExp, 4, 6},
    {"sffm", Waveform::kSffm, 5, 5},
};

double pulse(const Values& p, double t) {
    const double v1 = p[0], v2 = p[1], delay = p[2], rise = p[3], fall = p[4], width = p[5], period = p[6];
    double u = t - delay;
    if (u < 0) return v1;
    if (period > 0) u = std::fmod(u, period);
    if (u < rise) return v1 + (v2 - v1) * u / rise;
    u -= rise;
    if (u < width) return v2;
    u -= width;
    if (u < fall) return v2 + (v1 - v2) * u / fall;
    return v1;
}

double sine(const Values& p, double t) {
    const double offset = p[0], amplitude = p[1], freq = p[2], delay = p[3], damping = p[4], phase = p[5];
    const double phi = phase * kPi / 180;
    if (t < delay) return offset + amplitude * std::sin(phi);
    const double u = t - delay;
    return offset + amplitude * std::exp(-damping * u) * std::sin(2 * kPi * freq * u + phi);
}

// The first of a PWL's points whose time is above t (or at t, with `or_at`): found by halving,
// so that a waveform of a million points costs a few steps at each time.
size_t pwl_point_after(const Values& p, double t, bool or_at) {
    size_t lo = 0, hi = p.size() / 2;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (or_at ? p[2 * mid] < t : p[2 * mid] <= t) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

double pwl(const Values& p, double t) {
    if (t <= p[0]) return p[1];
    const size_t k = 2 * pwl_point_after(p, t, true);
    if (k >= p.size()) return p[p.size() - 1];
    return p[k - 1] + (p[k + 1] - p[k - 1]) * (t - p[k - 2]) / (p[k] - p[k - 2]);
}

// Levels beyond this many volts or amperes leave a circuit's own volts in the rounding of
// double precision, where no Newton iteration converges.
bool level_out_of_range(double v) { return !(std::fabs(v) <= kMostSourceLevel); }

double exponential(const Values& p, double t) {
    const double v1 = p[0], v2 = p[1], td1 = p[2], tau1 = p[3], td2 = p[4], tau2 = p[5];
    double v = v1;
    if (t > td1) v += (v2 - v1) * (1 - std::exp(-(t - td1) / tau1));
    if (t > td2) v += (v1 - v2) * (1 - std::exp(-(t - td2) / tau2));
    return v;
}

double sffm(const Values& p, double t) {
    return p[0] + p[1] * std::sin(2 * kPi * p[2] * t + p[3] * std::sin(2 * kPi * p[4] * t));
}

}  // namespace

std::string level_fault(const std::string& what) {
    char most[32];
    std::snprintf(most, sizeof most, "%g", kMostSourceLevel);
    return what + " lies beyond " + most + " (V or A), where double precision loses the circuit's own values";
}

const WaveformShape* find_shape(const std::string& lower_name) {
    for (const WaveformShape& s : kShapes)
        if (lower_name == s.name) return &s;
    return nullptr;
}

std::string complete_waveform(Waveform& w) {
    auto& p = w.p;
    switch (w.kind) {
        case Waveform::kDc:
            return level_out_of_range(p[0]) ? level_fault("the DC value") : std::string();
        case Waveform::kPulse: {
            // Rise and fall default to a tiny but non-zero time; no period means a single pulse.
            p.resize(7, 0.0);
            if (p[3] < 0) return "PULSE rise time must not be negative";
            if (p[4] < 0) return "PULSE fall time must not be negative";
            if (p[2] < 0 || p[5] < 0 || p[6] < 0) return "PULSE times must not be negative";
            if (level_out_of_range(p[0]) || level_out_of_range(p[1])) return level_fault("PULSE");
            // The period is checked against the edges as they are used, defaults included.
            const bool defaulted = p[3] == 0 || p[4] == 0;
            if (p[3] == 0) p[3] = kDefaultEdge;
            if (p[4] == 0) p[4] = kDefaultEdge;
            const double busy = p[3] + p[5] + p[4];
            if (p[6] > 0 && p[6] < busy * (1 - 1e-9))
                return "PULSE period " + shown(p[6]) + " is shorter than rise + width + fall = " + shown(busy) +
                       (defaulted ? " (a rise or fall given as 0 lasts " + shown(kDefaultEdge) + ")" : std::string());
            if (p[5] == 0 && p[6] == 0) p[5] = 1e300;
            return {};
        }
        case Waveform::kSin:
            p.resize(6, 0.0);
            if (p[2] <= 0) return "SIN needs a frequency above 0";
            if (level_out_of_range(std::fabs(p[0]) + std::fabs(p[1]))) return level_fault("SIN offset + amplitude");
            return {};
        case Waveform::kExp:
            if (p.size() < 5) p.push_back(1e300);
            if (p.size() < 6) p.push_back(p[3]);
            if (!(p[3] > 0) || !(p[5] > 0)) return "EXP time constants must be above 0";
            if (p[2] < 0 || !(p[4] >= p[2])) return "EXP needs 0 <= rise delay <= fall delay";
            return {};
        case Waveform::kSffm:
            if (!(p[2] > 0) || !(p[4] > 0)) return "SFFM needs frequencies above 0";
            return {};
        case Waveform::kPwl:
            if (p.size() % 2 != 0) return "PWL needs pairs of time and value";
            if (p[0] < 0) return "PWL times must not be negative";
            for (size_t k = 2; k < p.size(); k += 2)
                if (!(p[k] > p[k - 2])) return "PWL times must rise";
            for (size_t k = 1; k < p.size(); k += 2)
                if (level_out_of_range(p[k])) return level_fault("PWL value");
            return {};
    }
    return "unknown waveform";
}

void Waveform::corners(double from, double to, std::vector<double>& out) const {
    auto add = [&](double t) {
        if (t > from && t < to) out.push_back(t);
    };
    switch (kind) {
        case kDc: return;
        case kSffm: return;
        case kSin: return add(p[3]);
        case kExp:
            add(p[2]);
            return add(p[4]);
        case kPwl:
            for (size_t k = 2 * pwl_point_after(p, from, false); k < p.size() && p[k] < to; k += 2) add(p[k]);
            return;
        case kPulse: {
            const double delay = p[2], period = p[6];
            const double offsets[4] = {0, p[3], p[3] + p[5], p[3] + p[5] + p[4]};
            double first = delay;
            // The period in which `from` lies, and the one after it.
            if (period > 0 && from > delay) first = delay + std::floor((from - delay) / period) * period;
            for (int n = 0; n < 2; ++n, first += period) {
                for (double o : offsets) add(first + o);
                if (!(period > 0)) break;
            }
            return;
        }
    }
}

double Waveform::at(double t) const {
    switch (kind) {
        case kDc: return p[0];
        case kPulse: return pulse(p, t);
        case kSin: return sine(p, t);
        case kPwl: return pwl(p, t);
        case kExp: return exponential(p, t);
        case kSffm: return sffm(p, t);
    }
    return 0;
}

}  // namespace ryxhost
