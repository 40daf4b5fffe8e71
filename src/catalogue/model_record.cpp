#include "catalogue/model_record.h"

#include "host/companions.h"

namespace ryx {

std::optional<std::vector<double>> read_model_numbers(int32_t record, int load_error, int read_error) {
    LoadDBFn load = find_LoadDB(load_error);
    if (!load) return std::nullopt;
    const int32_t numeric_fields = load_database(load).numeric_fields;
    ReadNumDBFn read = find_ReadNumDB(read_error);
    if (!read) return std::nullopt;
    return read_numeric_fields(read, record, numeric_fields);
}

bool close_database(int close_error) {
    CloseDBFn close = find_CloseDB(close_error);
    if (!close) return false;
    close();
    return true;
}

}  // namespace ryx
