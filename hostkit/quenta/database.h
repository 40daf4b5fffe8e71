// A model database as the database stand-in keeps it in memory between LoadDB and CloseDB.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quenta {

struct Record {
    std::map<int32_t, std::wstring> texts;  // text field number -> text
    std::map<int32_t, double> numbers;      // numeric field number -> value
};

struct Database {
    std::vector<Record> records;  // record k is records[k - 1]
    int32_t numeric_fields = 0;   // numeric fields of a record
};

// Reads a database document, the whole file's bytes. Nothing when it is not well-formed XML or
// is not a database.
std::optional<Database> read_database(const std::string& bytes);

}  // namespace quenta
