#include "clock.h"

namespace bench {

double seconds_now() {
    static const double tick = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return 1.0 / static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * tick;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

PairTiming pair_medians(const std::vector<double>& a_seconds, const std::vector<double>& b_seconds) {
    std::vector<double> ratios;
    for (size_t k = 0; k < a_seconds.size() && k < b_seconds.size(); ++k)
        ratios.push_back(b_seconds[k] > 0 ? a_seconds[k] / b_seconds[k] : 0);
    return PairTiming{median(a_seconds) * 1e9, median(b_seconds) * 1e9, median(ratios)};
}

std::vector<double> time_in_turn(const std::vector<std::function<void()>>& fs, const Rounds& r) {
    std::vector<int64_t> calls;
    double round_all = 0;
    for (std::function<void()> f : fs) {
        double s = 0;
        calls.push_back(calls_for(f, r.round_seconds, s));
        round_all += static_cast<double>(calls.back()) * s;
    }
    const int rounds = std::clamp(static_cast<int>(r.budget_seconds / round_all), r.fewest, r.most);
    std::vector<std::vector<double>> times(fs.size());
    for (int k = 0; k < rounds; ++k)
        for (size_t i = 0; i < fs.size(); ++i) {
            std::function<void()> f = fs[i];
            times[i].push_back(seconds_per_call(f, calls[i]));
        }
    std::vector<double> medians;
    for (const std::vector<double>& t : times) medians.push_back(median(t));
    return medians;
}

}  // namespace bench
