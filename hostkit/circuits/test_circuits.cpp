#include "test_circuits.h"

#include <sstream>

namespace circuits {

std::string opamp_line(const std::string& name, const std::string& in_plus, const std::string& in_minus,
                       const std::string& v_plus, const std::string& v_minus, const std::string& out,
                       const std::string& model) {
    return name + " " + in_plus + " " + in_minus + " " + v_plus + " " + v_minus + " " + out + " " + model + "\n";
}

std::string chain_netlist(int opamps, const std::string& model, const std::string& drive, const std::string& analysis) {
    std::ostringstream n;
    n << "* chain of " << opamps << " inverters\nVCC vp 0 DC 15\nVEE 0 vn DC 15\nVIN o0 0 " << drive << "\n";
    for (int k = 1; k <= opamps; ++k) {
        const std::string s = std::to_string(k);
        n << "RI" << k << " o" << k - 1 << " n" << k << " 10k\n";
        n << "RF" << k << " n" << k << " o" << k << " 10k\n";
        n << opamp_line("X" + s, "0", "n" + s, "vp", "vn", "o" + s, model);
    }
    n << "RL o" << opamps << " 0 10k\n" << analysis << "\n.end\n";
    return n.str();
}

std::string shared_supply_netlist(int opamps, const std::string& model, const std::string& drive,
                                  const std::string& analysis) {
    std::ostringstream n;
    n << "* " << opamps << " op-amps on shared supplies\nVP vp 0 DC 15\nVN vn 0 DC -15\nVIN in 0 " << drive << "\n";
    std::string before = "in", last = "in";
    for (int k = 0; k < opamps; ++k) {
        const std::string s = std::to_string(k), o = "o" + s;
        if (k % 2 == 0) {
            n << "R" << s << "a " << before << " m" << s << " 20k\nR" << s << "b " << last << " m" << s << " 20k\n";
            n << "RF" << s << " m" << s << " " << o << " 10k\n";
            n << opamp_line("X" + s, "0", "m" + s, "vp", "vn", o, model);
        } else {
            n << "RA" << s << " " << last << " a" << s << " 10k\nRB" << s << " a" << s << " b" << s << " 10k\n";
            n << "CA" << s << " a" << s << " " << o << " 10n\nCB" << s << " b" << s << " 0 5n\n";
            n << opamp_line("X" + s, "b" + s, o, "vp", "vn", o, model);
        }
        n << "RL" << s << " " << o << " 0 10k\n";
        before = last;
        last = o;
    }
    n << ".probe " << last << "\n" << analysis << "\n.end\n";
    return n.str();
}

}  // namespace circuits
