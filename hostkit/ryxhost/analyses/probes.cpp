/*
 * Reduces each probe text to two indices of unknowns and a sign, so that ProbeColumn::of can read
 * it from a real or complex solution alike.
 */
#include "analyses/probes.h"

namespace ryxhost {

std::vector<ProbeColumn> probe_columns(const Circuit& c, const std::vector<std::string>& probes) {
    std::vector<ProbeColumn> out;
    for (const std::string& p : probes) {
        ProbeColumn col;
        col.label = p;
        // For "V(a,b)", 6 characters long, this takes 3 from position 2: "a,b".
        const std::string inner = p.size() > 3 && p[1] == '(' ? p.substr(2, p.size() - 3) : std::string();
        if (p.rfind("V(", 0) == 0) {
            const size_t comma = inner.find(',');
            col.plus = c.node_index(inner.substr(0, comma));
            col.minus = c.node_index(inner.substr(comma + 1));
            col.node = false;
        } else if (p.rfind("I(", 0) == 0) {
            // A branch current leaves the element at its first node: SPICE's current enters there.
            const Device* d = c.find(inner);
            col.plus = d ? d->branch() : -1;
            col.sign = -1;
            col.node = false;
        } else {
            col.plus = c.node_index(p);
        }
        // Any negative index reads as 0 in ProbeColumn; -1 is kept as the one value for it.
        if (col.plus < -1) col.plus = -1;
        if (col.minus < -1) col.minus = -1;
        out.push_back(col);
    }
    return out;
}

}  // namespace ryxhost
