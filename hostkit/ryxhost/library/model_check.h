// The database's records of the models a run uses, checked as the demo host reads them: a field
// that is missing or no finite number, or an output resistance of 0 (which the model divides
// by), is an error naming the model, the field and its value; a figure outside its sane range
// (scripts/model_ranges.tsv, which scripts/check_models.py reads too) is a warning. The record
// named IDEAL is an ideal part and keeps its designed extremes.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace ryxhost {

struct ModelRange {
    int field;
    const char* what;
    const char* unit;
    double low, high;
    bool zero;  // 0 is taken too, and reads "none"
};
// The sane range of each figure, in field order.
const std::vector<ModelRange>& model_ranges();

struct ModelProblems {
    std::vector<std::string> errors, warnings;  // each "MODEL: field 11 (open-loop gain, V/mV) ..."
};

// The problems of every model in `database`, the bytes of DBAOp.xml, by lower-case name (the
// first record of a name, which the catalogue uses); empty for a file that is no database.
std::map<std::string, ModelProblems> check_models(const std::string& database);

}  // namespace ryxhost
