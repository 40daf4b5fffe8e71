// .ac: the small-signal response around the operating point, every device stamped by its
// linearization there (the op-amps' sources by their slopes through CalOpera), solved as a
// complex sparse system at each frequency; magnitude in dB and phase in degrees of the probed
// nodes, drawn as a Bode plot.
#include <algorithm>
#include <cmath>

#include "analyses/analyses.h"
#include "analyses/measure.h"
#include "netlist/element_kinds.h"
#include "analyses/probes.h"
#include "output/csv_writer.h"
#include "util/files.h"
#include "util/numbers.h"
#include "output/plot_script.h"
#include "analyses/simulation.h"
#include "solver/solver_clock.h"

namespace ryxhost {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.14159265358979323846;

}  // namespace

std::vector<double> ac_frequencies(const AnalysisDirective& s) {
    std::vector<double> f;
    if (s.spacing == AnalysisDirective::kLin) {
        for (int k = 0; k < s.points; ++k)
            f.push_back(s.points == 1 ? s.fstart : s.fstart + (s.fstop - s.fstart) * k / (s.points - 1));
        return f;
    }
    const double per = s.spacing == AnalysisDirective::kDec ? std::log(10.0) : std::log(2.0);
    const double n = std::floor(std::log(s.fstop / s.fstart) / per * s.points + 1e-9);
    for (long k = 0; k <= static_cast<long>(n); ++k) f.push_back(s.fstart * std::exp(per * static_cast<double>(k) / s.points));
    if (f.back() < s.fstop * (1 - 1e-12)) f.push_back(s.fstop);
    return f;
}

namespace {

// The small-signal matrix and right-hand side at angular frequency `omega`: every device's stamps
// and gmin on every node.
void load_small_signal(Circuit& c, const std::vector<double>& op, double omega, const std::vector<int>& diagonal,
                       double gmin, ComplexSystem& m, std::vector<std::complex<double>>& rhs) {
    const ClockSpan span(solver_clock().load);
    m.clear();
    std::fill(rhs.begin(), rhs.end(), 0.0);
    const AcContext ac{omega, op, m, rhs};
    for (auto& d : c.devices) d->load_ac(ac);
    for (int h : diagonal) m.add(h, gmin);
}

bool close(const std::complex<double>& a, const std::complex<double>& b) {
    const double scale = std::abs(a) + std::abs(b);
    return std::abs(a - b) <= 1e-12 * scale;
}

}  // namespace

OperatingPoint ac_sweep(Simulation& sim, const std::vector<double>& frequencies, const std::function<void(const AcPoint&)>& point) {
    const OperatingPoint op = operating_point(sim);
    if (!reached(op.method)) return op;
    Circuit& c = sim.circuit();
    for (auto& d : c.devices) d->prepare_ac(op.x);
    ComplexSystem m(c.pattern);
    std::vector<int> diagonal;
    for (size_t k = 0; k < c.unknowns(); ++k)
        if (c.is_node[k]) diagonal.push_back(c.pattern.entry(static_cast<int>(k), static_cast<int>(k)));
    std::vector<std::complex<double>> rhs(c.unknowns()), x;
    const double gmin = sim.netlist().options.gmin;

    // The stamps of linear elements and linearized devices are G + j omega C: loaded at omega 0
    // and 1 they give G and C once for the whole sweep, checked at omega 2. A device whose stamps
    // are not of that form makes every frequency load again.
    load_small_signal(c, op.x, 0, diagonal, gmin, m, rhs);
    const std::vector<std::complex<double>> g = m.values(), rhs0 = rhs;
    load_small_signal(c, op.x, 1, diagonal, gmin, m, rhs);
    std::vector<std::complex<double>> cap = m.values();
    for (size_t h = 0; h < cap.size(); ++h) cap[h] -= g[h];
    bool affine = rhs == rhs0;
    load_small_signal(c, op.x, 2, diagonal, gmin, m, rhs);
    for (size_t h = 0; affine && h < cap.size(); ++h) affine = close(m.values()[h], g[h] + cap[h] * 2.0);
    affine = affine && rhs == rhs0;

    for (double f : frequencies) {
        const double omega = kTwoPi * f;
        if (affine) {
            m.combine(g, cap, omega);
            rhs = rhs0;
        } else {
            load_small_signal(c, op.x, omega, diagonal, gmin, m, rhs);
        }
        if (!m.factorize()) throw SingularMatrix("the small-signal matrix is singular at " + format_si(f, "Hz"));
        m.solve(rhs, x);
        point(AcPoint{f, x, m});
    }
    return op;
}

OperatingPoint ac_sweep(Simulation& sim, const std::vector<double>& frequencies,
                        const std::function<void(double, const std::vector<std::complex<double>>&)>& point) {
    return ac_sweep(sim, frequencies, [&](const AcPoint& p) { point(p.f, p.x); });
}

BodeMarks bode_marks(const std::vector<double>& f, const std::vector<double>& db, const std::vector<double>& phase) {
    BodeMarks b;
    if (f.empty()) return b;
    b.low_db = db[0];
    auto cross = [&](double level, size_t k) {
        const double t = (level - db[k - 1]) / (db[k] - db[k - 1]);
        return std::exp(std::log(f[k - 1]) + t * (std::log(f[k]) - std::log(f[k - 1])));
    };
    const double three = 10 * std::log10(2.0);
    for (size_t k = 1; k < f.size() && b.f_3db == 0; ++k)
        if (db[k] < b.low_db - three) b.f_3db = cross(b.low_db - three, k);
    // A 0 dB crossing counts once the curve has stood 3 dB above 0 dB: a flat curve at 0 dB
    // (a follower) has none, only its rounding.
    double highest = db[0];
    for (size_t k = 1; k < f.size() && b.f_0db == 0; ++k) {
        if (highest >= three && db[k - 1] >= 0 && db[k] < 0) {
            b.f_0db = cross(0, k);
            b.phase_at_0db = phase[k - 1] + (phase[k] - phase[k - 1]) * (std::log(b.f_0db / f[k - 1]) / std::log(f[k] / f[k - 1]));
        }
        highest = std::max(highest, db[k]);
    }
    const size_t top = static_cast<size_t>(std::max_element(db.begin(), db.end()) - db.begin());
    if (db[top] > db.front() + three && db[top] > db.back() + three) {
        b.band = true;
        b.peak_db = db[top];
        b.f_peak = f[top];
        const double level = db[top] - three;
        for (size_t k = top; k > 0 && b.f_lower == 0; --k)
            if (db[k - 1] < level) b.f_lower = cross(level, k);
        for (size_t k = top + 1; k < f.size() && b.f_upper == 0; ++k)
            if (db[k] < level) b.f_upper = cross(level, k);
        if (b.f_lower > 0 && b.f_upper > 0) {
            b.centre = std::sqrt(b.f_lower * b.f_upper);
            b.bandwidth = b.f_upper - b.f_lower;
        }
    }
    return b;
}

namespace {

class AcAnalysis : public Analysis {
public:
    explicit AcAnalysis(const AnalysisDirective& directive) : directive_(directive) {}
    const char* kind() const override { return "ac"; }

    bool run(Simulation& sim, const AnalysisOutput& out) override {
        bool any_ac = false;
        for (const Element& e : sim.netlist().parts)
            if (e.kind && (e.kind->letter == 'v' || e.kind->letter == 'i') && e.ac_magnitude != 0) any_ac = true;
        if (!any_ac) {
            out.fail("no source has an AC value, so every response would be 0 (-inf dB): give the input source one, "
                     "as in 'Vin in 0 AC 1'");
            return true;
        }
        const std::vector<ProbeColumn> nodes = probe_columns(sim.circuit(), out.probes);
        std::vector<std::string> columns;
        for (const std::string& p : out.probes) {
            columns.push_back("dB(" + p + ")");
            columns.push_back("phase(" + p + ")");
        }
        const std::string csv_name = out.stem + ".csv";
        const std::string csv_path = join_path(out.folder, csv_name);
        CsvWriter csv(csv_path, columns, "frequency");
        const std::vector<double> freqs = ac_frequencies(directive_);
        std::vector<std::vector<double>> db(nodes.size()), phase(nodes.size());
        std::vector<double> row(columns.size());
        const OperatingPoint op = ac_sweep(sim, freqs, [&](double f, const std::vector<std::complex<double>>& x) {
            for (size_t k = 0; k < nodes.size(); ++k) {
                const std::complex<double> v = nodes[k].of(x);
                double deg = std::arg(v) * 180 / kPi;
                // The phase is unwrapped along the sweep, so that a curve does not jump by 360 degrees.
                if (!phase[k].empty()) deg += 360 * std::round((phase[k].back() - deg) / 360);
                db[k].push_back(20 * std::log10(std::abs(v)));
                phase[k].push_back(deg);
                row[2 * k] = db[k].back();
                row[2 * k + 1] = deg;
            }
            csv.row(f, row);
            if (out.measures) out.measures->add(f, x);
        });
        if (!reached(op.method)) {
            out.fail("no operating point found " + sim.newton().last_failure().text() + "; no sweep around it");
            return true;
        }
        out.print("AC sweep: " + std::to_string(freqs.size()) + " frequencies from " + format_si(freqs.front(), "Hz") +
                  " to " + format_si(freqs.back(), "Hz") + ", around the operating point (" + op_method_name(op.method) +
                  ")\n");
        BodePlotRequest plot;
        plot.title = out.title;
        plot.csv_name = csv_name;
        plot.png_name = out.stem + ".png";
        plot.fmin = freqs.front();
        plot.fmax = freqs.back();
        for (size_t k = 0; k < nodes.size(); ++k) {
            const BodeMarks b = bode_marks(freqs, db[k], phase[k]);
            plot.traces.push_back({out.probes[k], static_cast<int>(2 * k + 2), static_cast<int>(2 * k + 3), b});
            out.print("  " + probe_title(out.probes[k]) + ": " + format_number(b.low_db, 5) + " dB at " + format_si(freqs.front(), "Hz") +
                      (b.f_3db > 0 ? ", -3 dB at " + format_si(b.f_3db, "Hz") : std::string(", no -3 dB point")) +
                      (b.f_0db > 0 ? ", 0 dB at " + format_si(b.f_0db, "Hz") + " (phase " + format_number(b.phase_at_0db, 4) + " deg)"
                                   : std::string(", no 0 dB crossing")) +
                      (b.band ? "; band-pass: peak " + format_number(b.peak_db, 5) + " dB at " + format_si(b.f_peak, "Hz") +
                                    (b.bandwidth > 0 ? ", -3 dB from " + format_si(b.f_lower, "Hz") + " to " + format_si(b.f_upper, "Hz") +
                                                           " (centre " + format_si(b.centre, "Hz") + ", bandwidth " +
                                                           format_si(b.bandwidth, "Hz") + ")"
                                                     : std::string())
                              : std::string()) +
                      "\n");
        }
        const std::string gp = join_path(out.folder, out.stem + ".gp");
        csv.finish();
        write_file_checked(gp, bode_plot_script(plot));
        out.print("Wrote " + csv_path + " and " + gp + "\n");
        return true;
    }

private:
    AnalysisDirective directive_;
};

}  // namespace

std::unique_ptr<Analysis> make_ac_analysis(const AnalysisDirective& directive) { return std::make_unique<AcAnalysis>(directive); }

}  // namespace ryxhost
