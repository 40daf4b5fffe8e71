// A model database as the database stand-in keeps it in memory between LoadDB and CloseDB.
#pragma once
#include <cstdint>
#include <map>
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

// Reads a database file. False when the file is missing, is not well-formed XML or is not a
// database; `db` is then left empty.
bool read_database_file(const std::wstring& path, Database& db);

}  // namespace quenta
