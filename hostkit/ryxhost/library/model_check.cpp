/*
 * Checks the numeric fields of each model in a database against a table of ranges and collects
 * readable messages. check_models takes the first record of each name, ignoring case, and runs it
 * through every entry of model_ranges. Problems are returned rather than thrown.
 */
#include "library/model_check.h"

#include <cmath>

#include "database.h"
#include "util/numbers.h"
#include "util/text_codec.h"

namespace ryxhost {

namespace {

constexpr int kModelNameField = 1;
constexpr int kOutputResistanceField = 8;
// Compared with the lower-cased name, so it must stay in lower case.
constexpr const char* kIdealModel = "ideal";

}  // namespace

const std::vector<ModelRange>& model_ranges() {
    static const std::vector<ModelRange> ranges = {
#include "model_ranges.inc"
    };
    return ranges;
}

std::map<std::string, ModelProblems> check_models(const std::string& database) {
    std::map<std::string, ModelProblems> all;
    const std::optional<quenta::Database> db = quenta::read_database(database);
    // An unreadable database gives an empty map, the same result as one without named models.
    if (!db) return all;
    for (const quenta::Record& r : db->records) {
        const auto name_field = r.texts.find(kModelNameField);
        if (name_field == r.texts.end()) continue;
        const std::string name = utf8(name_field->second), key = lower(name);
        // The catalogue names the first record of a name; a later one is never used.
        if (all.count(key)) continue;
        // The entry is created even if no problem follows: it marks the name as seen, and a model
        // with two empty lists has passed.
        ModelProblems& out = all[key];
        for (const ModelRange& range : model_ranges()) {
            const std::string where = name + ": field " + std::to_string(range.field) + " (" + range.what + ", " + range.unit + ")";
            const auto f = r.numbers.find(range.field);
            if (f == r.numbers.end()) {
                out.errors.push_back(where + " is missing from DBAOp.xml");
                continue;
            }
            const double v = f->second;
            // The order matters: non-finite values and a zero output resistance are errors for
            // every model, IDEAL included, and only what is left reaches the range test, from
            // which IDEAL is exempt. Both limits are inclusive, and 0 passes outside them if the
            // range allows it.
            if (!std::isfinite(v)) {
                out.errors.push_back(where + " is " + format_number(v) + ", no finite number");
            } else if (range.field == kOutputResistanceField && v == 0) {
                out.errors.push_back(where + " is 0: the model divides by its output resistance");
            } else if (key != kIdealModel && !(v >= range.low && v <= range.high) && !(range.zero && v == 0)) {
                out.warnings.push_back(where + " is " + format_number(v) + ", outside its sane range " + format_number(range.low) +
                                       " to " + format_number(range.high) + (range.zero ? " (or 0)" : ""));
            }
        }
    }
    return all;
}

}  // namespace ryxhost
