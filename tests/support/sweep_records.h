// The host's records as the guard-page sweep gives them to the library: a component in a guarded
// array with its guarded parameter zone, and the bytes of each record that an export may write.
#pragma once
#include <cstddef>
#include <vector>

#include "model/records.h"
#include "support/guarded.h"
#include "support/sweep.h"

namespace testkit {

constexpr uint8_t kHostBytes = 0x5A;  // what the host left in its storage

// `count` components in a guarded host array, each filled with host bytes and then made a placed
// op-amp: model 0, both offset-null terminals unused, number 3, type name "Aop", RPtr naming the
// guarded zone, which holds a typical model.
struct GuardedOpAmps {
    GuardedOpAmps(Guard side, size_t count = 1);
    GuardedArray<ryx::AComposant> TabCompo;
    Guarded<ryx::TZonePar> zone;
    uint32_t zone_address() const;
};

// Within one AComposant: the symbol (BX, BY, RNbBorn and PosX, PosY, BBtr of terminals 0 to 6),
// and the type name RTypCompo.
std::vector<Span> symbol_spans(size_t base = 0);
std::vector<Span> type_name_spans(size_t base = 0);
// Within a TZonePar: slots 0 to 20 and 50.
std::vector<Span> zone_fill_spans();
// Within one RComposant: the fields that the set-up writes into member n of the group.
std::vector<Span> group_record_spans(int n, size_t base = 0);
// Within a TTabCompoOp: every field, not the padding between them.
std::vector<Span> description_spans();

// Spans of element i of an array of `Stride`-byte elements, each span taken within the element.
template <size_t Stride>
std::vector<Span> in_element(size_t i, const std::vector<Span>& spans) {
    std::vector<Span> out;
    for (const Span& s : spans) out.push_back(element_span<Stride>(i, s));
    return out;
}

}  // namespace testkit
