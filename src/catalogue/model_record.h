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

// The database record of the component's model: records count from 1, models from 0.
inline int32_t model_record(const AComposant& compo) { return int32_t{compo.RNumCompo} + 1; }

// Numeric field k of a record as read; a field beyond the list is the library's range error.
inline double field(const std::vector<double>& fields, size_t k) {
    if (k >= fields.size()) index_error();
    return fields[k];
}

// LoadDB, then ReadNumDB of `record` into a list of as many zeros as LoadDB reports numeric fields.
// A missing operation sends its error text (load_error, read_error) and gives nothing; after a
// missing ReadNumDB the database stays open. The database is left open for the caller to close.
std::optional<std::vector<double>> read_model_numbers(int32_t record, int load_error, int read_error);

// CloseDB; false when it is missing, after sending `close_error`.
bool close_database(int close_error);

}  // namespace ryx
