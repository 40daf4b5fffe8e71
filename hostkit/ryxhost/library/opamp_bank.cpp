/*
 * Builds the library's view of a set of op-amps. The constructor prepares one component record and
 * one parameter zone per placement; expand then has the library write each op-amp's group of
 * solver records into a shared array. Each library result is checked, and a mismatch throws
 * LibraryFault.
 */
#include "library/opamp_bank.h"

#include <string>

namespace ryxhost {

OpAmpBank::OpAmpBank(Session& s, const std::vector<OpAmpPlacement>& placements)
    : tabcompo(placements.size()), s_(s), zones_(new ryx::TZonePar[placements.size()]()) {
    // With groups of 15 the limit is 2184 op-amps, or 32760 records.
    if (placements.size() > kMostOpAmps) throw LibraryFault("too many op-amps for the solver's 16-bit indexes");
    for (size_t k = 0; k < placements.size(); ++k) {
        ryx::AComposant& c = tabcompo[k];
        int32_t area = 0;
        s.call("AreaCompo", [&] { area = s.ryx.AreaCompo(0, &c, s.tablib.ref(), s.tabsimul.ref()); });
        // The library's idea of the zone must match TZonePar in size, because MakeCompo fills an
        // element of zones_ directly.
        if (area != static_cast<int32_t>(sizeof(ryx::TZonePar)))
            throw LibraryFault("AreaCompo asks for a zone of " + std::to_string(area) + " bytes, not " +
                               std::to_string(sizeof(ryx::TZonePar)));
        c.RComposant = kOpAmpComponentCode;
        c.RNumCompo = static_cast<uint16_t>(placements[k].model);
        c.RangCompo = static_cast<uint16_t>(k + 1);
        for (int t = 0; t < 7; ++t) c.RBorne[t].Bi = placements[k].connected[t] ? 1u : 0u;
        // The component record holds a bare address into zones_, so the zones must stay in place
        // as long as the records are used; the bank owns both and cannot be copied.
        c.RPtr = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&zones_[k]));
        uint8_t made = 0;
        s.call("MakeCompo", [&] {
            made = s.ryx.MakeCompo(0, static_cast<uint16_t>(k), tabcompo.ref(), s.tablib.ref(), s.tabsimul.ref(),
                                   &zones_[k], s.lang());
        });
        if (!made) throw LibraryFault("MakeCompo did not fill the parameter zone of op-amp " + std::to_string(k + 1));
    }
}

void OpAmpBank::expand() {
    Session& s = s_;
    // Sized for all groups before the first call, since the library writes into this array by
    // index.
    tabrcompo.resize(size() * kGroupSize);
    uint16_t ind = 0, rank = 0;
    hostkit::DelphiArray<double> no_values;
    for (size_t k = 0; k < size(); ++k) {
        // ind goes in as the group's first index and comes back as its last, while rank runs on
        // from op-amp to op-amp.
        ind = static_cast<uint16_t>(first_record(k));
        const uint16_t first_rank = rank;
        uint8_t done = 0;
        // The value vector is built by the library from the component's value texts (UseTVal false).
        s.call("InitParCompo", [&] {
            done = s.ryx.InitParCompo(0, static_cast<uint16_t>(k), &ind, tabcompo.ref(), tabrcompo.ref(),
                                      s.tablib.ref(), &rank, s.tabsimul.ref(), s.lang(), no_values.value(), 0);
        });
        if (!done) throw LibraryFault("InitParCompo did not write the group of op-amp " + std::to_string(k + 1));
        // For the second op-amp, ind must go from 15 to 29 and rank from 15 to 30. Other counters
        // would mean that the group does not lie where first_record and own_record look for it.
        if (ind != first_record(k) + kGroupSize - 1 || rank != first_rank + kGroupSize)
            throw LibraryFault("InitParCompo handed back counters " + std::to_string(ind) + ", " + std::to_string(rank) +
                               " for the group of op-amp " + std::to_string(k + 1));
    }
}

}  // namespace ryxhost
