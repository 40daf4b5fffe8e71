#include "database_reads.h"

#include <stdexcept>
#include <vector>

namespace bench {

namespace {

template <class Fn>
Fn find(HMODULE module, const char* name) {
    auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (!fn) throw std::runtime_error(std::string("the database stand-in has no ") + name);
    return fn;
}

constexpr const wchar_t* kDatabaseFile = L"DBAOp.xml";
constexpr int32_t kNameField = 1;

}  // namespace

DatabaseReads::DatabaseReads(HMODULE quenta)
    : load_(find<LoadDB>(quenta, "LoadDB")),
      read_text_(find<ReadPCharDB>(quenta, "ReadPCharDB")),
      read_numbers_(find<ReadNumDB>(quenta, "ReadNumDB")),
      close_(find<CloseDB>(quenta, "CloseDB")) {}

void DatabaseReads::catalogue() {
    int32_t numeric = 0;
    const int32_t records = load_(kDatabaseFile, &numeric);
    alignas(4) uint8_t name[256];
    for (int32_t n = 1; n <= records; ++n) read_text_(n, kNameField, name);
    close_();
}

void DatabaseReads::model(int32_t record) {
    int32_t numeric = 0;
    load_(kDatabaseFile, &numeric);
    std::vector<double> fields(static_cast<size_t>(numeric > 0 ? numeric : 1), 0.0);
    read_numbers_(record, fields.data(), numeric - 1);
    close_();
}

}  // namespace bench
