/*
 * Records the signals that measures read, one value per signal and point, and computes the
 * measures from those series afterwards. The constructor fixes the list of signals, the two add()
 * overloads append points, and results() must come after the last of them. It takes the measures
 * in their order and hands each value found to the ones that follow. Crossings, single values and
 * windows are all interpolated linearly between recorded points.
 */
#include "analyses/measure.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "netlist/expression.h"
#include "util/numbers.h"

namespace ryxhost {

namespace {

constexpr double kPi = 3.14159265358979323846;

double lerp(double x0, double y0, double x1, double y1, double x) {
    // Two points at the same abscissa, a vertical step, give the later value instead of a division
    // by zero.
    return x1 == x0 ? y1 : y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

// The part of the series in [from, to], its ends interpolated.
void clip(const std::vector<double>& x, const std::vector<double>& y, double from, double to, std::vector<double>& cx,
          std::vector<double>& cy) {
    // Expects rising abscissas. A window that falls between two neighbours still yields two
    // points: 0.2 to 0.8 between samples at 0 and 1 gives both ends, interpolated.
    for (size_t k = 0; k < x.size(); ++k) {
        if (k > 0 && x[k - 1] < from && x[k] > from) cx.push_back(from), cy.push_back(lerp(x[k - 1], y[k - 1], x[k], y[k], from));
        if (x[k] >= from && x[k] <= to) cx.push_back(x[k]), cy.push_back(y[k]);
        if (k > 0 && x[k - 1] < to && x[k] > to) {
            cx.push_back(to), cy.push_back(lerp(x[k - 1], y[k - 1], x[k], y[k], to));
            break;
        }
    }
}

}  // namespace

bool find_crossing(const std::vector<double>& x, const std::vector<double>& y, double level, MeasureCrossing::Direction d,
                   int count, double delay, double& at) {
    // A positive count asks for that crossing, a negative one for the last, which is why the loop
    // then runs to the end; a count of 0 finds nothing. `at` may have been overwritten even when
    // the result is false.
    int seen = 0;
    bool found = false;
    for (size_t k = 1; k < x.size() && k < y.size(); ++k) {
        const double a = y[k - 1] - level, b = y[k] - level;
        // The start must lie strictly off the level while the end may touch it, so -1, 0, 1 around
        // level 0 is one rise and not two. It also keeps b - a from being zero below.
        const bool rise = a < 0 && b >= 0, fall = a > 0 && b <= 0;
        if (!(d == MeasureCrossing::kRise ? rise : d == MeasureCrossing::kFall ? fall : rise || fall)) continue;
        const double xc = x[k - 1] + (x[k] - x[k - 1]) * (-a) / (b - a);
        // Crossings before the delay are not counted, so the count starts at the delay.
        if (xc < delay) continue;
        ++seen;
        at = xc;
        found = true;
        if (count > 0 && seen == count) return true;
    }
    return count < 0 && found;
}

bool value_at(const std::vector<double>& x, const std::vector<double>& y, double at, double& out) {
    if (x.empty()) return false;
    for (size_t k = 0; k < x.size(); ++k) {
        // An exact hit is tested first, so at a repeated abscissa the first value is taken.
        if (x[k] == at) return out = y[k], true;
        // Both directions are tested, so a falling sweep is interpolated too.
        if (k > 0 && ((x[k - 1] < at && at < x[k]) || (x[k - 1] > at && at > x[k])))
            return out = lerp(x[k - 1], y[k - 1], x[k], y[k], at), true;
    }
    return false;
}

MeasureRecorder::MeasureRecorder(const Circuit& c, std::vector<const MeasureLine*> lines, const std::vector<MeasureSignal>& extra)
    : lines_(std::move(lines)) {
    std::vector<std::string> probes;
    std::vector<MeasureSignal> all = extra;
    for (const MeasureLine* m : lines_)
        for (const MeasureSignal& s : signals_of(*m)) all.push_back(s);
    for (const MeasureSignal& s : all) {
        const std::string k = key(s);
        // A signal that several measures read is recorded once. keys_, signals_, columns_ and y_
        // are all read with the same index and must stay in step.
        if (std::find(keys_.begin(), keys_.end(), k) != keys_.end()) continue;
        keys_.push_back(k);
        signals_.push_back(s);
        probes.push_back(s.probe);
    }
    columns_ = probe_columns(c, probes);
    y_.resize(keys_.size());
}

void MeasureRecorder::add(double x, const std::function<double(int)>& unknown) {
    x_.push_back(x);
    for (size_t k = 0; k < columns_.size(); ++k) {
        const ProbeColumn& p = columns_[k];
        // A negative index stands for no unknown and counts as zero.
        y_[k].push_back(p.sign * ((p.plus < 0 ? 0 : unknown(p.plus)) - (p.minus < 0 ? 0 : unknown(p.minus))));
    }
}

void MeasureRecorder::add(double f, const std::vector<std::complex<double>>& solution) {
    x_.push_back(f);
    for (size_t k = 0; k < columns_.size(); ++k) {
        const std::complex<double> v = columns_[k].of(solution);
        double y = std::abs(v);
        switch (signals_[k].part) {
            case MeasureSignal::kDb: y = 20 * std::log10(y); break;
            case MeasureSignal::kPhase: {
                y = std::arg(v) * 180 / kPi;
                // Unwrapped along the sweep, as the .ac table has it.
                if (y_[k].size()) y += 360 * std::round((y_[k].back() - y) / 360);
                break;
            }
            default: break;
        }
        y_[k].push_back(y);
    }
}

const std::vector<double>& MeasureRecorder::series(const MeasureSignal& s) const {
    static const std::vector<double> kNone;
    // A signal that was not recorded gives an empty series that lives as long as the program, so
    // the returned reference stays valid.
    const auto it = std::find(keys_.begin(), keys_.end(), key(s));
    return it == keys_.end() ? kNone : y_[static_cast<size_t>(it - keys_.begin())];
}

std::vector<MeasureResult> MeasureRecorder::results(const std::map<std::string, double>& parameters,
                                                    std::map<std::string, double>& known) const {
    ExprScope scope;
    // Results of earlier measures hide netlist parameters of the same name. `known` is captured by
    // reference, so values added in the loop below are seen by later expressions.
    scope.name = [&](const std::string& n, std::string&) -> std::optional<double> {
        if (const auto k = known.find(n); k != known.end()) return k->second;
        if (const auto p = parameters.find(n); p != parameters.end()) return p->second;
        return std::nullopt;
    };
    std::vector<MeasureResult> out;
    for (const MeasureLine* m : lines_) {
        MeasureResult r{m->name, m->analysis, false, 0, {}};
        // Reads a number that may be an expression. An empty text takes the fallback; a failed one
        // leaves its error in r.why.
        auto number = [&](const std::string& text, double fallback, double& v) {
            if (text.empty()) return v = fallback, true;
            // A value may be written as {expression} or 'expression'.
            const bool wrapped = text.size() > 1 && ((text.front() == '{' && text.back() == '}') || (text.front() == '\'' && text.back() == '\''));
            const ExprValue e = evaluate_text(wrapped ? text.substr(1, text.size() - 2) : text, scope);
            if (!e.error.empty()) return r.why = e.error, false;
            return v = e.value, true;
        };
        auto crossing = [&](const MeasureCrossing& c, double& at) {
            double level = 0, delay = 0;
            if (!number(c.level, 0, level) || !number(c.delay, -std::numeric_limits<double>::infinity(), delay)) return false;
            // A copy, because the other signal is subtracted from it and the recorded series must
            // stay as it is. The crossing is then one of the difference through the level, 0 when
            // none is written.
            std::vector<double> y = series(c.signal);
            if (c.against_signal) {
                const std::vector<double>& o = series(c.other);
                for (size_t k = 0; k < y.size() && k < o.size(); ++k) y[k] -= o[k];
            }
            if (find_crossing(x_, y, level, c.direction, c.count, delay, at)) return true;
            // Indexed by the direction, so the order must follow that enum's values.
            static const char* const kWays[] = {"rises through", "falls through", "crosses"};
            r.why = c.signal.text + (c.count > 1 ? " does not " : " never ") + kWays[c.direction] + " " +
                    (c.against_signal ? c.other.text : format_number(level)) +
                    (c.count > 1 ? " " + std::to_string(c.count) + " times" : std::string()) +
                    (delay > -std::numeric_limits<double>::infinity() ? " after " + format_number(delay) : std::string());
            return false;
        };
        double a = 0, b = 0;
        switch (m->kind) {
            case MeasureLine::kTrigTarg:
                // The target is tried only when the trigger was found, so r.why keeps the first
                // failure. The value is negative when the target comes first.
                if (crossing(m->trig, a) && crossing(m->targ, b)) r.holds = true, r.value = b - a;
                break;
            case MeasureLine::kWhen:
                if (crossing(m->trig, a)) r.holds = true, r.value = a;
                break;
            case MeasureLine::kFindWhen:
                if (crossing(m->trig, a)) {
                    if (value_at(x_, series(m->find), a, b)) r.holds = true, r.value = b;
                    else r.why = "no value of " + m->find.text + " there";
                }
                break;
            case MeasureLine::kFindAt:
                if (number(m->at, 0, a)) {
                    if (value_at(x_, series(m->find), a, b)) r.holds = true, r.value = b;
                    else r.why = "AT=" + format_number(a) + " lies outside the sweep";
                }
                break;
            case MeasureLine::kAggregate: {
                double from = 0, to = 0;
                // A bound that is left out takes the sweep's first or last point.
                if (!number(m->from, x_.empty() ? 0 : x_.front(), from) || !number(m->to, x_.empty() ? 0 : x_.back(), to)) break;
                std::vector<double> cx, cy;
                clip(x_, series(m->find), from, to, cx, cy);
                if (cx.empty()) {
                    r.why = std::string("no point of the sweep lies between FROM and TO");
                    break;
                }
                double integ = 0, square = 0;
                // Trapezoids weigh each value by its spacing, which unequal time steps need.
                // Points (0, 0), (1, 2), (3, 2) give an integral of 5 and a mean of 5/3; the
                // squares sum to 10, so the RMS is the root of 10/3.
                for (size_t k = 1; k < cx.size(); ++k) {
                    const double h = cx[k] - cx[k - 1];
                    integ += h * (cy[k] + cy[k - 1]) / 2;
                    square += h * (cy[k] * cy[k] + cy[k - 1] * cy[k - 1]) / 2;
                }
                const double span = cx.back() - cx.front();
                const double hi = *std::max_element(cy.begin(), cy.end()), lo = *std::min_element(cy.begin(), cy.end());
                switch (m->aggregate) {
                    case MeasureLine::kMax: r.value = hi; break;
                    case MeasureLine::kMin: r.value = lo; break;
                    case MeasureLine::kPp: r.value = hi - lo; break;
                    case MeasureLine::kInteg: r.value = integ; break;
                    // A window of a single point has no span: the average is its value and the RMS
                    // its magnitude.
                    case MeasureLine::kAvg: r.value = span > 0 ? integ / span : cy.front(); break;
                    case MeasureLine::kRms: r.value = span > 0 ? std::sqrt(square / span) : std::fabs(cy.front()); break;
                }
                r.holds = true;
                break;
            }
            case MeasureLine::kParam: {
                const ExprValue e = evaluate_text(m->expression, scope);
                if (e.error.empty()) r.holds = true, r.value = e.value;
                else r.why = e.error;
                break;
            }
        }
        // A measure that fails is not entered, so a later expression cannot read its 0 as a
        // result. A repeated name replaces the earlier value.
        if (r.holds) known[r.name] = r.value;
        out.push_back(r);
    }
    return out;
}

}  // namespace ryxhost
