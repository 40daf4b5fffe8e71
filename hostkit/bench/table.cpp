#include "table.h"

#include <cstdio>

namespace bench {

namespace {

// 1 decimal below 100, whole numbers with thousands separated above.
std::string figure(double v) {
    char s[32];
    if (v < 100) {
        std::snprintf(s, sizeof s, "%.1f", v);
        return s;
    }
    std::snprintf(s, sizeof s, "%.0f", v);
    std::string digits = s, out;
    for (size_t k = 0; k < digits.size(); ++k) {
        if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
        out += digits[k];
    }
    return out;
}

}  // namespace

void print_calls(const std::vector<CallRow>& rows) {
    std::printf("%-42s %14s %14s %8s  %s\n", "export", "ns per call", "floor ns", "ratio", "goal");
    for (const CallRow& r : rows) {
        std::string goal = "-";
        if (r.goal > 0) goal = "<= " + figure(r.goal) + "x " + (r.ratio <= r.goal ? "met" : "MISSED");
        std::printf("%-42s %14s %14s %8.2f  %s\n", r.name.c_str(), figure(r.ns).c_str(), figure(r.floor_ns).c_str(),
                    r.ratio, goal.c_str());
    }
}

void print_circuits(const std::vector<CircuitRow>& rows) {
    std::printf("%-20s %12s %12s %14s %12s %18s %16s\n", "demo host, chain of", "steps per s", "us per step",
                "us per op-amp", "solves/step", "calls/op-amp/step", "texts/op-amp/step");
    for (const CircuitRow& r : rows) {
        const double us = 1e6 / r.steps_per_second;
        char calls[48];
        std::snprintf(calls, sizeof calls, "%.1f + %.1f", r.cal_compo_calls, r.cal_opera_calls);
        std::printf("%-20s %12s %12s %14s %12.2f %18s %16.2f\n",
                    (std::to_string(r.opamps) + (r.opamps == 1 ? " op-amp" : " op-amps")).c_str(),
                    figure(r.steps_per_second).c_str(), figure(us).c_str(), figure(us / r.opamps).c_str(),
                    r.solves_per_step, calls, r.rating_texts);
    }
    std::printf("(calls: CalCompo + CalOpera; texts: rating texts the library appended)\n");
}

}  // namespace bench
