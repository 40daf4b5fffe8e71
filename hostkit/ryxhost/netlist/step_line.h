// A `.step` line: the values a parameter, or the temperature, takes in turn, each a run of every
// analysis of the netlist.
//   .step [LIN] PARAM name start stop increment     .step DEC|OCT PARAM name start stop points
//   .step PARAM name LIST v1 v2 ...                   (a value may be a model's name: X1 ... {part})
//   .step [LIN|DEC|OCT] TEMP start stop increment|points    .step TEMP LIST t1 t2 ...
// The spacing word may also follow the parameter's name.
#pragma once
#include <string>
#include <vector>

namespace ryxhost {

struct StepLine {
    std::string parameter;            // lower case; "temp" for the temperature
    std::vector<std::string> values;  // as numbers' shortest text, or words
    int line = 0;
    std::string file;
};

// The line's words after `.step`; `error` says why when it cannot be read.
bool read_step_line(const std::string& text, StepLine& out, std::string& error);

}  // namespace ryxhost
