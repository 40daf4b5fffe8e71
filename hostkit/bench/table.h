// The figures of one run, printed as plain-text tables.
#pragma once
#include <string>
#include <vector>

namespace bench {

// One export measured against its floor. A goal of 0 means none is set for the row.
struct CallRow {
    std::string name;
    double ns;
    double floor_ns;
    double ratio;  // of rounds taken side by side
    double goal;
};

// The demo host's transient run of one circuit.
struct CircuitRow {
    int opamps;
    double steps_per_second;
    double solves_per_step;  // linear solves of the circuit, one per Newton iterate
    double cal_compo_calls;  // per op-amp and step
    double cal_opera_calls;  // per op-amp and step
    double rating_texts;     // per op-amp and step
};

void print_calls(const std::vector<CallRow>& rows);
void print_circuits(const std::vector<CircuitRow>& rows);

}  // namespace bench
