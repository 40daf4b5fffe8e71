// The node voltages over time as a CSV file: a header line "time,<node>,..." then one line per
// accepted time point, numbers in a locale-free form.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace ryxhost {

class CsvWriter {
public:
    CsvWriter(const std::string& path, const std::vector<std::string>& columns);
    ~CsvWriter();
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    bool ok() const { return file_ != nullptr; }
    void row(double time, const std::vector<double>& values);

private:
    std::FILE* file_;
};

}  // namespace ryxhost
