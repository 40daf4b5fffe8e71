#include "chains.h"

#include <windows.h>

#include <sstream>

namespace bench {

std::wstring program_folder() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L"\\/"));
}

std::string chain_netlist(int opamps, const std::string& model, const std::string& drive, const std::string& analysis) {
    std::ostringstream n;
    n << "* chain of " << opamps << " inverters\nVCC vp 0 DC 15\nVEE 0 vn DC 15\nVIN o0 0 " << drive << "\n";
    for (int k = 1; k <= opamps; ++k) {
        n << "RI" << k << " o" << k - 1 << " n" << k << " 10k\n";
        n << "RF" << k << " n" << k << " o" << k << " 10k\n";
        n << "X" << k << " 0 n" << k << " vp vn o" << k << " " << model << "\n";
    }
    n << "RL o" << opamps << " 0 10k\n" << analysis << "\n.end\n";
    return n.str();
}

}  // namespace bench
