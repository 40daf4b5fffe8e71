// One model's record in the component database: its number, its numeric fields, and the closing
// of the database, as creation, model change, the model bitmap and the information text use them.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "model/range_error.h"
#include "model/records.h"

namespace ryx {

constexpr int32_t kModelNameField = 1;  // text field holding the model name

// The error numbers that one export sends when a database operation is missing, given once for
// each export; 0 for an operation that the export does not call.
struct DatabaseErrors {
    int load;
    int read_text;
    int read_num;
    int close;
};

// The database record of the component's model: records count from 1, models from 0.
inline int32_t model_record(const AComposant& compo) { return int32_t{compo.RNumCompo} + 1; }

// Numeric field k of a record as read; a field beyond the list is the library's range error.
inline double field(const std::vector<double>& fields, size_t k) {
    if (k >= fields.size()) index_error();
    return fields[k];
}

// LoadDB, then ReadNumDB of `record` into a list of as many zeros as LoadDB reports numeric fields.
// A missing operation sends its error text and gives nothing; after a missing ReadNumDB the
// database stays open. The database is left open for the caller to close.
std::optional<std::vector<double>> read_model_numbers(int32_t record, const DatabaseErrors& errors);

// CloseDB; false when it is missing, after sending its error text.
bool close_database(const DatabaseErrors& errors);

}  // namespace ryx
