// One operational amplifier as the computation finds it during a run: its own record in the
// solver's array, the component it belongs to, that component's parameter zone, and the other
// members of its group at their fixed distances from the own record.
#pragma once
#include <cstdint>
#include <cstring>

#include "model/checked.h"
#include "model/host_array.h"
#include "model/records.h"
#include "sim/group.h"

namespace ryx {

// A host array of 80-bit values with 32-bit index tests, handing out the address of an element
// so that the x87 reads it in place.
class SolutionValues {
public:
    explicit SolutionValues(const HostVar* var)
        : data_(static_cast<uint8_t*>(detail::deref(var))), count_(detail::host_count(data_)) {}

    bool holds(int32_t i) const { return static_cast<uint32_t>(i) < static_cast<uint32_t>(count_); }
    uint8_t* at(int32_t i) const {
        if (!holds(i)) index_error();
        return data_ + i * kExtendedBytes;
    }
    long double get(int32_t i) const { return load_extended(at(i)); }
    void set(int32_t i, long double v) const { store_extended(at(i), v); }

private:
    uint8_t* data_;
    int32_t count_;
};

// An 80-bit value copied bit for bit, as an x87 load and store would copy it (they change no bit
// of any value, NaNs and unnormals included), without the x87's slow 80-bit load and store. The
// whole value is read before it is written, should the two places overlap.
inline void copy_extended(void* to, const void* from) {
    uint64_t low;
    uint16_t high;
    std::memcpy(&low, from, 8);
    std::memcpy(&high, static_cast<const uint8_t*>(from) + 8, 2);
    std::memcpy(to, &low, 8);
    std::memcpy(static_cast<uint8_t*>(to) + 8, &high, 2);
}

// A host array of records with 32-bit index tests.
template <class T>
class HostRecords {
public:
    explicit HostRecords(const HostVar* var)
        : data_(static_cast<T*>(detail::deref(var))), count_(detail::host_count(data_)) {}
    int32_t size() const { return count_; }
    T& operator[](int32_t i) const {
        if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(count_)) index_error();
        return data_[i];
    }

private:
    T* data_;
    int32_t count_;
};

// The place of an 80-bit zero, for a member without a value.
extern const long double kNoValue;

class OpAmp {
public:
    // TabRCompo[NumRCompo].AffiCompo names the component; its RPtr the zone. Both range-tested.
    OpAmp(HostVar* TabCompo, HostVar* TabRCompo, int32_t NumRCompo)
        : records_(TabRCompo),
          own_(NumRCompo),
          own_record_(&records_[NumRCompo]),
          component_(own_record_->AffiCompo),
          compo_(HostRecords<AComposant>(TabCompo)[component_]),
          zone_(zone_at<const TZonePar>(compo_.RPtr)),
          // NumRCompo is inside the array, so neither bound can overflow.
          group_inside_(NumRCompo + distance_from_own(kOffsetCurrentSource) >= 0 &&
                        NumRCompo < records_.size() - distance_from_own(kPoleCapacitor)) {}

    int32_t component() const { return component_; }  // A, the index in TabCompo
    const AComposant& compo() const { return compo_; }
    const TZonePar& zone() const { return zone_; }
    double slot(int k) const { return zone_.Dpt[k]; }
    bool group_inside() const { return group_inside_; }

    // The member's Indice: its place in the solution arrays, negative when it has no value. When
    // the whole group lies inside the record array, as it does whenever the host keeps its
    // records as the set-up wrote them, no member needs a test of its own.
    int16_t indice(GroupMember m) const {
        if (__builtin_expect(group_inside_, 1)) return own_record_[distance_from_own(m)].Indice;
        return records_[add<int32_t>(own_, distance_from_own(m))].Indice;
    }
    // Where the member's solution value lies in `values`, or kNoValue when it has none.
    const void* value_at(GroupMember m, const SolutionValues& values) const {
        const int16_t k = indice(m);
        return k >= 0 ? values.at(k) : static_cast<const void*>(&kNoValue);
    }
    long double value(GroupMember m, const SolutionValues& values) const { return load_extended(value_at(m, values)); }

private:
    HostRecords<RComposant> records_;
    int32_t own_;
    const RComposant* own_record_;
    int32_t component_;
    const AComposant& compo_;
    const TZonePar& zone_;
    bool group_inside_;
};

// The exponent tests that let the solver's arithmetic run under a control word that unmasks
// invalid operation, zero-divide and overflow: a tame operand is zero, denormal or normal (no
// unnormal, infinity or NaN) and below 2^300 in magnitude, so that sums and products of a few of
// them, and their rounding to 64 bits, stay far from overflow and never meet an invalid operand.
constexpr int kTameBinaryExponent = 300;

inline bool tame_extended(const void* p) {
    uint32_t high;  // the significand's upper half, its integer bit on top
    uint16_t sign_exponent;
    std::memcpy(&high, static_cast<const uint8_t*>(p) + 4, 4);
    std::memcpy(&sign_exponent, static_cast<const uint8_t*>(p) + 8, 2);
    const uint32_t e = sign_exponent & 0x7FFFu;
    return (e < 16383u + kTameBinaryExponent) & ((high >> 31) == (e != 0));
}

// A zone slot that is not zero (either sign), told from its bits in place: a test that needs no
// x87 load (a slot passed by value would be one).
inline bool nonzero_slot(const double& slot) {
    uint32_t low, high;
    std::memcpy(&low, &slot, 4);
    std::memcpy(&high, reinterpret_cast<const uint8_t*>(&slot) + 4, 4);
    return ((high << 1) | low) != 0;
}

inline bool tame_double(double v) {
    uint16_t top;  // sign and exponent, the fraction's upper four bits
    std::memcpy(&top, reinterpret_cast<const uint8_t*>(&v) + 6, 2);
    return (top & 0x7FF0u) < (1023u + kTameBinaryExponent) << 4;
}

}  // namespace ryx
