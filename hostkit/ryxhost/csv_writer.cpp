#include "csv_writer.h"

#include "files.h"
#include "numbers.h"

namespace ryxhost {

CsvWriter::CsvWriter(const std::string& path, const std::vector<std::string>& columns, const std::string& first)
    : file_(open_for_writing(path)) {
    if (!file_) return;
    std::string head = first;
    for (const std::string& c : columns) head += "," + c;
    head += "\n";
    std::fputs(head.c_str(), file_);
}

CsvWriter::~CsvWriter() {
    if (file_) std::fclose(file_);
}

void CsvWriter::row(double first, const std::vector<double>& values) {
    if (!file_) return;
    std::string line = format_number(first, 9);
    for (double v : values) line += "," + format_number(v, 9);
    line += "\n";
    std::fputs(line.c_str(), file_);
}

void CsvWriter::blank(int lines) {
    for (int k = 0; k < lines && file_; ++k) std::fputs("\n", file_);
}

}  // namespace ryxhost
