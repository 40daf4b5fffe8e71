// bench.exe: what RyxAop.dll costs the host per call, beside the floor of the interface, and the
// demo host's simulation speed as circuits grow.
#include <cstdio>
#include <exception>

#include "rows.h"

int main() {
    try {
        testkit::Harness h;
        h.handshake();
        h.use_database({testkit::typical_model(L"RYX1000")});
        const hostkit::RyxAop floor(L"ryxfloor.dll");
        if (!floor.module) throw std::runtime_error("ryxfloor.dll does not load");

        std::printf("RyxAop.dll per call, warm: median of 3 to 9 rounds of at least 20 ms each.\n");
        std::printf("Floor: the same call to an export that only takes and leaves a lock; for the exports that\n");
        std::printf("read the database, plus the database stand-in's own time for the same reads.\n\n");
        std::vector<bench::CallRow> rows = bench::simulation_rows(h, floor);
        for (bench::CallRow& r : bench::catalogue_rows(h, floor)) rows.push_back(r);
        bench::print_calls(rows);
#ifdef RYX_BENCH_CIRCUITS
        std::printf("\n");
        bench::print_circuits(bench::circuit_rows());
#endif
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench: %s\n", e.what());
        return 1;
    }
}
