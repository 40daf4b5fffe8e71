// What the solver asks of the op-amps' output sources, whoever computes them.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace ryxhost {

// A rating text that an op-amp produced at an accepted time point.
struct RatingText {
    double time;
    size_t opamp;
    std::wstring text;  // one text, without its closing ';'
};

class OpAmpModels {
public:
    virtual ~OpAmpModels() = default;
    // The solution values that the next calls read (the host's value array).
    virtual void load(const std::vector<double>& values) = 0;
    // The solver's own memory of values, read for the offset-null term: set at each accepted
    // time point, and at every iteration of the operating point.
    virtual void remember(const std::vector<double>& values) = 0;
    // Source value Er of op-amp k at the loaded values, for a step of `dt` seconds; one call per
    // iterate, as the solver computes each iterate.
    virtual double source(size_t k, double dt) = 0;
    // Its source value with its three input values (differential, first and second common-mode)
    // set to `inputs` and all else as loaded: for the solver's slopes and searches.
    virtual double source_with(size_t k, const std::array<double, 3>& inputs, double dt) = 0;
    // Its series resistance, as the last source() call described it.
    virtual double resistance(size_t k) const = 0;
    // Makes `er` the previous output of op-amp k (start of a run).
    virtual void set_previous(size_t k, double er) = 0;
    // The accepted time point `t` at the loaded values: each op-amp's step bookkeeping and
    // rating tests; the texts that appear are appended.
    virtual void accept(double t, double dt, std::vector<RatingText>& texts) = 0;
};

}  // namespace ryxhost
