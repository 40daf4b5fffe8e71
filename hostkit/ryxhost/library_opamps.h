// The op-amps' output sources computed by RyxAop.dll, called as the host's solver calls it:
// CalOpera for the source's description at each iterate (and, with one input value moved, for
// its slopes), CalCompo with operation 1 at each iterate and operation 5 at each accepted point.
#pragma once
#include <vector>

#include "circuit.h"
#include "delphi_array.h"
#include "opamp_bank.h"
#include "opamp_models.h"
#include "session.h"

namespace ryxhost {

class LibraryOpAmps : public OpAmpModels {
public:
    LibraryOpAmps(Session& session, OpAmpBank& bank, const Circuit& circuit);

    void load(const std::vector<double>& values) override;
    void remember(const std::vector<double>& values) override;
    double source(size_t k, double dt) override;
    double source_with(size_t k, const std::array<double, 3>& inputs, double dt) override;
    double resistance(size_t k) const override { return resistance_[k]; }
    void set_previous(size_t k, double er) override;
    void accept(double t, double dt, std::vector<RatingText>& texts) override;

    // Iterates at which CalCompo's operation 1 and CalOpera disagreed on the source value.
    long disagreements() const { return disagreements_; }
    double temperature(size_t k) const { return static_cast<double>(tabtemp_.get(k)); }

private:
    double describe(size_t k, long double dt);

    Session& s_;
    OpAmpBank& bank_;
    const Circuit& c_;
    hostkit::ExtArray tabx_, tabxmem_, tabsource_, tabprev_, tabtemp_, no_ext_;
    hostkit::DelphiArray<void*> no_arrays_;
    std::vector<double> resistance_;
    std::vector<wchar_t> mes_;
    long disagreements_ = 0;
};

}  // namespace ryxhost
