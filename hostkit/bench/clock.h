// Timing of calls with the performance counter: a call is repeated in rounds long enough for the
// counter's resolution not to matter, and the median of the rounds is the figure, so that a round
// disturbed by the rest of the machine does not move it.
#pragma once
#include <windows.h>

#include <algorithm>
#include <cstdint>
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
// machine in the same state.
struct PairTiming {
    double a_ns;
    double b_ns;
};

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
    return PairTiming{median(ta) * 1e9, median(tb) * 1e9};
}

// Seconds per call of `f`, the median of rounds.
template <class F>
double time_one(F f, const Rounds& r = Rounds()) {
    double s = 0;
    const int64_t n = calls_for(f, r.round_seconds, s);
    const int rounds = std::clamp(static_cast<int>(r.budget_seconds / (static_cast<double>(n) * s)), r.fewest, r.most);
    std::vector<double> t;
    for (int k = 0; k < rounds; ++k) t.push_back(seconds_per_call(f, n));
    return median(t);
}

}  // namespace bench
