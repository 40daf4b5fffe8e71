// Model databases in the file format of the database stand-in (quenta.dll): what the tests and
// the benchmark write for the library to read.
#pragma once
#include <string>
#include <vector>

namespace hostkit {

constexpr int kZoneFields = 21;  // numeric fields 0 to 20, one for each copied zone slot

// One model of a database: the name (text field 1) and numeric fields 0 to n - 1.
struct Model {
    std::wstring name;
    std::vector<double> fields;
};

// A model with typical values in every field 0 to 20 (a general-purpose bipolar part).
Model typical_model(const std::wstring& name);

// The database file as the quenta.dll stand-in reads it.
std::string database_xml(const std::vector<Model>& models, int numeric_fields = kZoneFields);

}  // namespace hostkit
