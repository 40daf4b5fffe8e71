#include "support/sweep_records.h"

#include <cstring>

#include "model/zone_slots.h"
#include "ryxaop/interface.h"
#include "support/harness.h"

namespace testkit {

using ryx::AComposant;
using ryx::RComposant;
using ryx::TBorne;
using ryx::TTabCompoOp;
using ryx::TZonePar;

GuardedOpAmps::GuardedOpAmps(Guard side, size_t count) : TabCompo(count, side), zone(side) {
    const Model m = typical_model(L"X1");
    for (size_t k = 0; k < m.fields.size(); ++k) zone->Dpt[k] = m.fields[k];
    zone->Dpt[ryx::kAcm] = 0.0063;
    for (size_t i = 0; i < count; ++i) {
        AComposant& c = TabCompo[i];
        std::memset(&c, kHostBytes, sizeof c);
        c.RNumCompo = 0;
        c.RBorne[ryx::kOffsetNullA].Bi = 0;
        c.RBorne[ryx::kOffsetNullB].Bi = 0;
        c.RangCompo = 3;
        std::memset(c.RTypCompo, 0, sizeof c.RTypCompo);
        std::memcpy(c.RTypCompo, L"Aop", 3 * sizeof(wchar_t));
        c.RPtr = zone_address();
    }
}

uint32_t GuardedOpAmps::zone_address() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(zone.get())); }

std::vector<Span> symbol_spans(size_t base) {
    std::vector<Span> s = {{base + offsetof(AComposant, BX), 4}, {base + offsetof(AComposant, RNbBorn), 2}};
    for (size_t k = 0; k < ryx::kSymbolTerminals; ++k) {
        const size_t terminal = base + offsetof(AComposant, RBorne) + k * sizeof(TBorne);
        s.push_back({terminal + offsetof(TBorne, PosX), 4});
        s.push_back({terminal + offsetof(TBorne, BBtr), 1});
    }
    return s;
}

std::vector<Span> type_name_spans(size_t base) {
    return {{base + offsetof(AComposant, RTypCompo), sizeof(AComposant::RTypCompo)}};
}

std::vector<Span> zone_fill_spans() {
    return {{0, (ryx::kGBW_MHz + 1) * sizeof(double)}, {ryx::kAcm * sizeof(double), sizeof(double)}};
}

std::vector<Span> group_record_spans(int n, size_t base) {
    std::vector<Span> s = {
        {base + offsetof(RComposant, RComposant), 6},  // RComposant, RNumCompo
        {base + offsetof(RComposant, AffiCompo), 12},  // AffiCompo, LienCompo, RangCompo, RNbBorn
        {base + offsetof(RComposant, RDonne), sizeof(RComposant::RDonne)},
    };
    const int ends = n == 3 ? 1 : 2;  // the reference element has end 0 only
    for (int t = 0; t < ends; ++t) {
        const size_t end = base + offsetof(RComposant, RBorne) + t * sizeof(TBorne);
        s.push_back({end + offsetof(TBorne, Bi), 7});  // Bi, BR, BVal
        s.push_back({base + offsetof(RComposant, RABorn) + t * sizeof(int16_t), 2});
    }
    return s;
}

std::vector<Span> description_spans() {
    return {{0, offsetof(TTabCompoOp, TypeLien) + 2},
            {offsetof(TTabCompoOp, Beta1), 12},
            {offsetof(TTabCompoOp, Beta2), 12}};
}

}  // namespace testkit
