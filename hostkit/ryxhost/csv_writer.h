// A table as a CSV file: a header line "<first>,<column>,..." then one line per row, numbers in
// a locale-free form; blank lines part the blocks of a nested sweep.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace ryxhost {

class CsvWriter {
public:
    CsvWriter(const std::string& path, const std::vector<std::string>& columns, const std::string& first = "time");
    ~CsvWriter();
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    bool ok() const { return file_ != nullptr; }
    void row(double first, const std::vector<double>& values);
    void blank(int lines);

private:
    std::FILE* file_;
};

}  // namespace ryxhost
