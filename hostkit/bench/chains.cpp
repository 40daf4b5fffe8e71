#include "chains.h"

#include <windows.h>

#include <cstdio>

namespace bench {

std::wstring program_folder() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L"\\/"));
}

bool write_netlists(const std::string& folder) {
    struct Analysis {
        const char* name;
        const char* chain_line;
        const char* shared_line;
    };
    const Analysis analyses[] = {
        {"op", ".op", ".op"},
        {"dc", ".dc VIN -1 1 0.1", ".dc VIN -1 1 0.1"},
        {"ac", ".ac dec 20 10 1meg", ".ac dec 20 10 1meg"},
        {"tran", ".tran 1u 1m", ".tran 1u 1m"},
    };
    const char* drive = "DC 0 AC 1 SIN(0 1 1k)";
    for (const int n : {1, 10, 100, 1000}) {
        for (const Analysis& a : analyses) {
            const std::pair<std::string, std::string> files[] = {
                {"chain_" + std::to_string(n) + "_" + a.name + ".cir", chain_netlist(n, "LM741", drive, a.chain_line)},
                {"shared_" + std::to_string(n) + "_" + a.name + ".cir",
                 shared_supply_netlist(n == 1 ? 2 : n, "LM741", drive, a.shared_line)},
            };
            for (const auto& [name, text] : files) {
                std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
                if (!f) return false;
                const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
                if (std::fclose(f) != 0 || !ok) return false;
            }
        }
    }
    return true;
}

}  // namespace bench
