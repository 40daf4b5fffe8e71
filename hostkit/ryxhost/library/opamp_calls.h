// The op-amps' output sources computed by RyxAop.dll, called as the host's solver calls it, over
// the host's value arrays (one slot per two-ended record of every group): CalOpera for the
// source's description at an iterate (and, with input values moved, for its slopes), CalCompo's
// iterate operation with it, and its accept operation at each accepted point.
#pragma once
#include <array>
#include <vector>

#include "delphi_array.h"
#include "solver_calls.h"
#include "library/opamp_bank.h"
#include "library/rating_text.h"
#include "library/session.h"

namespace ryxhost {

// One op-amp's own record as the calls name it.
struct OwnRecord {
    size_t component;             // index in the op-amp bank
    int record;                   // index in the bank's solver records
    int value;                    // its Indice: the slot of its source current
    std::array<int, 3> controls;  // slots of the records that drive the source
    int null_slot = -1;           // slot of the offset-null element, whose memory the source reads
};

// The values the source reads: the three input values (TabX), then the offset-null element's
// memory (TabXMem).
constexpr int kSourceInputs = 4;
using SourceInputs = std::array<double, kSourceInputs>;

class LibraryOpAmps {
public:
    LibraryOpAmps(Session& session, OpAmpBank& bank);
    // The number of slots of the value arrays, once every group has its slots.
    void resize(size_t slots);

    // The solution value of a slot (TabX), and the solver's memory of it (TabXMem), which the
    // offset-null term reads.
    void set_value(int slot, double v) { tabx_.set(static_cast<size_t>(slot), v); }
    void set_memory(int slot, double v) { tabxmem_.set(static_cast<size_t>(slot), v); }
    double value(int slot) const { return static_cast<double>(tabx_.get(static_cast<size_t>(slot))); }

    // Source value Er at the loaded values for a step of `dt`: CalOpera, then CalCompo's iterate
    // operation, as the solver computes each iterate.
    double iterate(const OwnRecord& o, double dt);
    // Its source value with the three input values and the offset-null memory set to `inputs`
    // and all else as loaded.
    double source_with(const OwnRecord& o, const SourceInputs& inputs, double dt);
    // Its series resistance, as the last description gave it.
    double resistance(size_t component) const { return resistance_[component]; }
    // Makes `er` the previous output (start of a run).
    void set_previous(const OwnRecord& o, double er) { tabprev_.set(static_cast<size_t>(o.value), er); }
    // The previous output: after an accepted point, the source value its accept operation gave.
    double previous(const OwnRecord& o) const { return static_cast<double>(tabprev_.get(static_cast<size_t>(o.value))); }
    // The accepted point `t` at the loaded values: CalCompo's accept operation, its texts appended.
    void accept(const OwnRecord& o, double t, double dt, std::vector<RatingText>& texts);

    // Iterates at which CalCompo's iterate operation and CalOpera disagreed on the source value.
    long disagreements() const { return disagreements_; }
    // The offset-null term the source adds, |V(offset-null element)| - Vnull, from the solver's
    // memory as the equation reads it; 0 when the element has no value.
    double null_term(const OwnRecord& o) const;
    double temperature(size_t component) const { return static_cast<double>(tabtemp_.get(component)); }

private:
    double describe(const OwnRecord& o, long double dt);
    // CalCompo's arguments for one op-amp's own record; the caller sets the operation.
    hostkit::CalCompoCall cal_call(const OwnRecord& o, double dt, hostkit::Ext* val, int16_t* state);

    Session& s_;
    OpAmpBank& bank_;
    hostkit::ExtArray tabx_, tabxmem_, tabsource_, tabprev_, tabtemp_, no_ext_;
    hostkit::DelphiArray<void*> no_arrays_;
    std::vector<double> resistance_;
    std::vector<wchar_t> mes_;
    long disagreements_ = 0;
};

}  // namespace ryxhost
