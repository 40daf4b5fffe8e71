/*
 * Reads a `.step` line into a parameter's name and the values it runs through. words_of() splits
 * the line, the spacing word is taken out before or after the name, and what is left is either a
 * LIST, kept in its order, or three numbers spread evenly or by logarithm. A failure returns false
 * with `error` set, though `out.parameter` may be set by then.
 */
#include "netlist/step_line.h"

#include <cmath>

#include "netlist/subcircuit.h"
#include "util/numbers.h"
#include "util/text_codec.h"

namespace ryxhost {

namespace {

constexpr double kMostSteps = 1000;

}  // namespace

bool read_step_line(const std::string& text, StepLine& out, std::string& error) {
    std::vector<std::string> w = words_of(text);
    // Drops `.step` itself, so the text must hold at least that word.
    w.erase(w.begin());
    std::string spacing = "lin";
    auto take_spacing = [&](size_t k) {
        if (k < w.size() && (lower(w[k]) == "lin" || lower(w[k]) == "dec" || lower(w[k]) == "oct")) {
            spacing = lower(w[k]);
            w.erase(w.begin() + static_cast<long>(k));
        }
    };
    take_spacing(0);
    const char* usage = "expected '.step [LIN|DEC|OCT] PARAM name start stop step', '.step PARAM name LIST ...' or '.step TEMP ...'";
    if (w.empty()) return error = usage, false;
    size_t k = 0;
    if (lower(w[0]) == "temp") {
        out.parameter = "temp";
        k = 1;
    } else if (lower(w[0]) == "param" && w.size() > 1) {
        out.parameter = lower(w[1]);
        k = 2;
    } else {
        return error = usage, false;
    }
    take_spacing(k);
    if (k < w.size() && lower(w[k]) == "list") {
        out.values.assign(w.begin() + static_cast<long>(k) + 1, w.end());
        if (out.values.empty()) return error = ".step LIST needs values", false;
        for (std::string& v : out.values)
            if (const auto x = parse_number(v)) v = format_number(*x);
        return true;
    }
    if (w.size() != k + 3) return error = usage, false;
    double f[3] = {0, 0, 0};
    for (size_t j = 0; j < 3; ++j) {
        const auto v = parse_number(w[k + j]);
        if (!v) return error = ".step: '" + w[k + j] + "' is not a number", false;
        f[j] = *v;
    }
    const double a = f[0], b = f[1], c = f[2];
    std::vector<double> values;
    if (spacing == "lin") {
        if (c == 0 || (b - a) * c < 0) return error = ".step: the increment must lead from start to stop", false;
        // The 1e-9 keeps a stop that rounding puts just out of reach: from 0 to 0.3 by 0.1 the
        // quotient is 2.9999999999999996, which floor alone makes 2, losing the 0.3. Here n is 3,
        // for four values.
        const double n = std::floor((b - a) / c + 1e-9);
        if (n + 1 > kMostSteps) return error = ".step asks for more than 1000 values", false;
        for (double j = 0; j <= n; ++j) values.push_back(a + j * c);
    } else {
        if (!(a > 0) || !(b >= a) || !(c >= 1) || c != std::floor(c))
            return error = ".step " + spacing + " needs 0 < start <= stop and a whole number of points", false;
        const double per = spacing == "dec" ? 10 : 2;
        const double n = std::floor(std::log(b / a) / std::log(per) * c + 1e-9);
        if (n + 1 > kMostSteps) return error = ".step asks for more than 1000 values", false;
        // DEC from 1 to 100 with 5 points has n = 10: eleven values, 10^(1/5) apart as a ratio.
        for (double j = 0; j <= n; ++j) values.push_back(a * std::pow(per, j / c));
    }
    for (double v : values) out.values.push_back(format_number(v));
    return true;
}

}  // namespace ryxhost
