#include "csv_writer.h"

#include "numbers.h"

namespace ryxhost {

CsvWriter::CsvWriter(const std::string& path, const std::vector<std::string>& columns)
    : file_(std::fopen(path.c_str(), "wb")) {
    if (!file_) return;
    std::string head = "time";
    for (const std::string& c : columns) head += "," + c;
    head += "\n";
    std::fputs(head.c_str(), file_);
}

CsvWriter::~CsvWriter() {
    if (file_) std::fclose(file_);
}

void CsvWriter::row(double time, const std::vector<double>& values) {
    if (!file_) return;
    std::string line = format_number(time, 9);
    for (double v : values) line += "," + format_number(v, 9);
    line += "\n";
    std::fputs(line.c_str(), file_);
}

}  // namespace ryxhost
