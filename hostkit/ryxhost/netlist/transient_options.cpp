/*
 * Matches one token of an options list, whatever its case, against small tables and writes the
 * setting it finds into SolverOptions through a pointer to member. A bare flag takes 1 token and a
 * name with a value takes 2, so the caller can step on by the result. A setting is written only
 * once its value has passed, so a refused value leaves `options` as it was.
 */
#include "netlist/transient_options.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "util/numbers.h"

namespace ryxhost {

namespace {

struct MethodName {
    const char* name;
    IntegrationMethod method;
};
constexpr MethodName kMethods[] = {
    {"trap", IntegrationMethod::kTrapezoidal}, {"trapezoidal", IntegrationMethod::kTrapezoidal},
    {"gear", IntegrationMethod::kGear},        {"euler", IntegrationMethod::kEuler},
};

struct Flag {
    const char* name;
    bool SolverOptions::*field;
};
constexpr Flag kFlags[] = {{"fixedstep", &SolverOptions::fixed_step}, {"printall", &SolverOptions::print_all}};

// Positive numbers, up to a bound.
struct Tolerance {
    const char* name;
    double SolverOptions::*field;
    double most;
};
constexpr Tolerance kTolerances[] = {{"trtol", &SolverOptions::trtol, 1e3}, {"chgtol", &SolverOptions::chgtol, 1}};

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

const char* const kTransientOptionNames = "method, trtol, chgtol, fixedstep, printall";

// `k` must be a valid index into `tokens`, as the name is read without a test.
int transient_option(const std::vector<std::string>& tokens, size_t k, SolverOptions& options, std::string& error) {
    const std::string key = lower(tokens[k]);
    for (const Flag& f : kFlags)
        if (key == f.name) {
            options.*(f.field) = true;
            return 1;
        }
    // The value is the token after the name: `method=gear` has to arrive as `method`, `gear`.
    const bool has_value = k + 1 < tokens.size();
    if (key == "method") {
        const std::string value = has_value ? lower(tokens[k + 1]) : "";
        const auto* m = std::find_if(std::begin(kMethods), std::end(kMethods), [&](const MethodName& x) { return value == x.name; });
        if (m == std::end(kMethods)) {
            error = "option method must be trap, gear or euler";
            return -1;
        }
        options.method = m->method;
        return 2;
    }
    for (const Tolerance& t : kTolerances)
        if (key == t.name) {
            // A missing value becomes nullopt and gets the same error as a bad one. The
            // comparisons are negated so that a NaN, for which both are false, is refused too. The
            // upper bound itself passes: chgtol takes 1 but not 1.5.
            const auto v = has_value ? parse_number(tokens[k + 1]) : std::nullopt;
            if (!v || !(*v > 0) || !(*v <= t.most)) {
                error = "option " + key + " must be a number above 0 and at most " + format_number(t.most, 3);
                return -1;
            }
            options.*(t.field) = *v;
            return 2;
        }
    return 0;
}

}  // namespace ryxhost
