// bench.exe: what RyxAop.dll costs the host per call, beside the floor of the interface, and the
// demo host's simulation speed as circuits grow.
//   bench.exe            both tables
//   bench.exe calls      the calls only
//   bench.exe circuits   the demo host only
//   bench.exe setup      the demo host's set-up of large netlists only
//   bench.exe netlists DIR   writes the growing circuits' netlists, for a comparison elsewhere
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "chains.h"
#include "rows.h"

namespace {

void call_table() {
    hostkit::HostSetup h;
    h.handshake();
    h.use_database({hostkit::typical_model(L"RYX1000")});
    const hostkit::RyxAop floor(L"ryxfloor.dll");
    if (!floor.module) throw std::runtime_error("ryxfloor.dll does not load");

    std::printf("RyxAop.dll per call, warm: median of 3 to 9 rounds of at least 20 ms each.\n");
    std::printf("Floor: the same call to an export that only takes and leaves a lock; for the exports that\n");
    std::printf("read the database, plus the database stand-in's own time for the same reads.\n");
    std::printf("Ratio: the median of the ratios of the rounds, each timed beside one of the floor.\n\n");
    std::vector<bench::CallRow> rows = bench::simulation_rows(h, floor);
    for (bench::CallRow& r : bench::catalogue_rows(h, floor)) rows.push_back(r);
    bench::print_calls(rows);
}

}  // namespace

int main(int argc, char** argv) {
    const char* part = argc > 1 ? argv[1] : "";
    if (std::strcmp(part, "netlists") == 0) return argc == 3 && bench::write_netlists(argv[2]) ? 0 : 2;
    const bool all = !*part;
    const bool setup_only = std::strcmp(part, "setup") == 0;
    if (!all && !setup_only && std::strcmp(part, "calls") != 0 && std::strcmp(part, "circuits") != 0) {
        std::fprintf(stderr, "usage: bench.exe [calls | circuits | setup | netlists DIR]\n");
        return 2;
    }
    try {
        if (all || std::strcmp(part, "calls") == 0) call_table();
        if (all) std::printf("\n");
        if (all || std::strcmp(part, "circuits") == 0) {
            bench::print_circuits(bench::circuit_rows());
            std::printf("\n");
            bench::print_analysis_rows();
            std::printf("\n");
            bench::print_transient_rows();
            std::printf("\n");
        }
        if (all || setup_only || std::strcmp(part, "circuits") == 0) bench::print_setup_rows();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench: %s\n", e.what());
        return 1;
    }
}
