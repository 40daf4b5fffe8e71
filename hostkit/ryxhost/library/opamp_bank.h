// The host's records of the placed op-amps: one AComposant and one parameter zone each, made
// by MakeCompo, and the solver records of each one's group, written by InitParCompo.
#pragma once
#include <array>
#include <memory>
#include <vector>

#include "delphi_array.h"
#include "library/facts.h"
#include "model/records.h"
#include "library/session.h"

namespace ryxhost {

struct OpAmpPlacement {
    int model;                       // position in the catalogue
    std::array<bool, 7> connected;   // by terminal: whether the netlist wires it
};

// Inputs, output and supplies wired, the two offset-null terminals open.
constexpr std::array<bool, 7> kSignalAndSupplyPins = {true, true, true, false, true, false, true};

// The solver's records of all groups are numbered in 16 bits: at most this many op-amps in a bank.
constexpr size_t kMostOpAmps = 32767 / kGroupSize;

class OpAmpBank {
public:
    // Places each op-amp as the host does: AreaCompo for its zone, MakeCompo to fill it.
    OpAmpBank(Session& session, const std::vector<OpAmpPlacement>& placements);
    // Expands every op-amp into its group of solver records with InitParCompo, ranks counted from 1.
    void expand();
    OpAmpBank(const OpAmpBank&) = delete;
    OpAmpBank& operator=(const OpAmpBank&) = delete;

    size_t size() const { return tabcompo.size(); }
    static int first_record(size_t k) { return static_cast<int>(k) * kGroupSize; }
    static int own_record(size_t k) { return first_record(k) + kOwnRecord; }
    const ryx::TZonePar& zone(size_t k) const { return zones_[k]; }

    hostkit::DelphiArray<ryx::AComposant> tabcompo;
    hostkit::DelphiArray<ryx::RComposant> tabrcompo;

private:
    Session& s_;
    std::unique_ptr<ryx::TZonePar[]> zones_;
};

}  // namespace ryxhost
