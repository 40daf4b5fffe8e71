#include "catalogue/model_record.h"

#include "host/companions.h"

namespace ryx {

std::optional<std::vector<double>> read_model_numbers(int32_t record, const DatabaseErrors& errors) {
    LoadDBFn load = find_LoadDB(errors.load);
    if (!load) return std::nullopt;
    const int32_t numeric_fields = load_database(load).numeric_fields;
    ReadNumDBFn read = find_ReadNumDB(errors.read_num);
    if (!read) return std::nullopt;
    return read_numeric_fields(read, record, numeric_fields);
}

bool close_database(const DatabaseErrors& errors) {
    CloseDBFn close = find_CloseDB(errors.close);
    if (!close) return false;
    close();
    return true;
}

}  // namespace ryx
