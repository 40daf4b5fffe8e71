// Timing of calls with the performance counter: a call is repeated in rounds long enough for the
// counter's resolution not to matter, and the median of the rounds is the figure, so that a round
// disturbed by the rest of the machine does not move it.
#pragma once
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace bench {

double seconds_now();
double median(std::vector<double> v);

struct Rounds {
    double round_seconds = 0.02;  // length aimed at for one round
    int most = 9;                 // rounds whose median is taken, when the time allows
    int fewest = 3;               // ... and when a single call outlasts the budget
    double budget_seconds = 1.5;  // for all rounds of one figure
};

// How many calls of `f` fill about `seconds`, at least one. The calls made to find out warm the
// code and data up.
template <class F>
int64_t calls_for(F& f, double seconds, double& seconds_per_call) {
    for (int64_t n = 1;; n *= 4) {
        const double start = seconds_now();
        for (int64_t k = 0; k < n; ++k) f();
        const double took = seconds_now() - start;
        if (took >= seconds / 4 || n >= (int64_t{1} << 40)) {
            seconds_per_call = took / static_cast<double>(n);
            return std::max<int64_t>(1, static_cast<int64_t>(seconds / std::max(seconds_per_call, 1e-12)));
        }
    }
}

template <class F>
double seconds_per_call(F& f, int64_t calls) {
    const double start = seconds_now();
    for (int64_t k = 0; k < calls; ++k) f();
    return (seconds_now() - start) / static_cast<double>(calls);
}

// Nanoseconds per call of `a` and of `b`, medians of rounds taken in turn, so that both see the
// machine in the same state; and the median of the ratios of rounds taken side by side, which a
// change of the machine's speed between rounds does not move.
struct PairTiming {
    double a_ns;
    double b_ns;
    double ratio;
};

PairTiming pair_medians(const std::vector<double>& a_seconds, const std::vector<double>& b_seconds);

template <class A, class B>
PairTiming time_pair(A a, B b, const Rounds& r = Rounds()) {
    double sa = 0, sb = 0;
    const int64_t na = calls_for(a, r.round_seconds, sa);
    const int64_t nb = calls_for(b, r.round_seconds, sb);
    const double round_pair = static_cast<double>(na) * sa + static_cast<double>(nb) * sb;
    const int rounds = std::clamp(static_cast<int>(r.budget_seconds / round_pair), r.fewest, r.most);
    std::vector<double> ta, tb;
    for (int k = 0; k < rounds; ++k) {
        ta.push_back(seconds_per_call(a, na));
        tb.push_back(seconds_per_call(b, nb));
    }
    return pair_medians(ta, tb);
}

// Nanoseconds per call of `a` and of `b` for calls that last a second and are made of `steps`
// steps: `a(k)` and `b(k)` make step k. Each round times step k of `a` and step k of `b` in turn,
// so that both see the machine in the same state even when its speed changes within a call.
template <class A, class B>
PairTiming time_steps_in_turn(A a, B b, int steps, int rounds) {
    std::vector<double> ta, tb;
    for (int round = 0; round < rounds; ++round) {
        double sa = 0, sb = 0;
        for (int k = 0; k < steps; ++k) {
            const double t0 = seconds_now();
            a(k);
            const double t1 = seconds_now();
            b(k);
            sa += t1 - t0;
            sb += seconds_now() - t1;
        }
        ta.push_back(sa);
        tb.push_back(sb);
    }
    return pair_medians(ta, tb);
}

// Seconds per call of each of `fs`, medians of rounds taken in turn: what is compared sees the
// machine in the same state. For calls that last microseconds or more.
std::vector<double> time_in_turn(const std::vector<std::function<void()>>& fs, const Rounds& r = Rounds());

}  // namespace bench
