// InitParCompo: the group of fifteen solver records for one operational amplifier, written into
// the host's record array with the ranks handed out by the host's running rank counter.
#include <cstdint>
#include <optional>

#include "host/export_guard.h"
#include "host/library.h"
#include "model/checked.h"
#include "model/host_array.h"
#include "model/records.h"
#include "sim/group.h"
#include "sim/value_vector.h"

using namespace ryx;

namespace {

// What every record of one group is written from.
struct GroupSource {
    const AComposant& compo;
    uint16_t NumCompo;
    const TZonePar& zone;
    double model_value;  // element 0 of the value vector, rounded when the own record is written
};

uint32_t code_of(const GroupRow& row, const GroupSource& src) {
    return row.own ? src.compo.RComposant : kPlainElementCode;
}

// Record n of the group, with rank `rank`; the members it is joined to have ranks at the same
// distance as their places in the group.
void write_record(RComposant& r, int n, uint16_t rank, const GroupSource& src) {
    const GroupRow& row = kGroup[n];
    for (double& v : r.RDonne) v = 0;
    r.RComposant = code_of(row, src);
    r.RNumCompo = row.own ? model_number(src.model_value) : static_cast<uint16_t>(row.kind);
    r.AffiCompo = src.NumCompo;
    r.LienCompo = 0;
    r.RangCompo = rank;
    r.RNbBorn = row.ends;
    for (int t = 0; t < row.ends; ++t) {
        const EndLink& link = row.link[t];
        r.RABorn[t] = row.terminal[t];
        r.RBorne[t].Bi = code_of(kGroup[link.member], src);
        r.RBorne[t].BR = add<uint16_t>(rank, link.member - n);
        r.RBorne[t].BVal = link.end;
    }
    r.RDonne[0] = static_cast<double>(element_value(row.value, src.zone));
}

}  // namespace

extern "C" uint8_t __stdcall InitParCompo(uint32_t /*not read*/, uint16_t NumCompo, uint16_t* IndRCompo,
                                          HostVar* TabCompo, HostVar* TabRCompo, HostVar* /*TabLib*/,
                                          uint16_t* NbRang, HostVar* /*TabSimul*/, uint16_t LangID,
                                          const void* TVal, uint8_t UseTVal) {
    return run_export<uint8_t>(0, [&]() -> uint8_t {
        LibLockGuard lock;
        const HostArray<AComposant> components(TabCompo);
        std::optional<double> model_value;
        if (UseTVal != 0) {
            model_value = host_model_value(TVal);
        } else if (const auto values = component_values(components[NumCompo])) {
            model_value = values->front();
        }
        if (!model_value) return 0;

        lib().CurLangID = LangID;
        const AComposant& compo = components[NumCompo];
        const GroupSource src{compo, NumCompo, zone_at<const TZonePar>(compo.RPtr), *model_value};
        const HostArray<RComposant> records(TabRCompo);
        const uint16_t first = *IndRCompo;
        for (int n = 0; n < kGroupSize; ++n) {
            *NbRang = add<uint16_t>(*NbRang, 1);
            write_record(records[int64_t{first} + n], n, *NbRang, src);
        }
        *IndRCompo = add<uint16_t>(first, kGroupSize - 1);
        return 1;
    });
}
