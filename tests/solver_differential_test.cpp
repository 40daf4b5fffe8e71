// The solver's calls, CalCompo (operations 0 to 7) and CalOpera, against reference routines that
// compute them the plain way: every index tested where it is used, in 64 bits; every rating test
// from a table; every message looked up in the string table; every number text from its exact
// decimal expansion; all arithmetic under the library's own control word. A seeded run of random
// calls, with NaN, infinities, unnormals, huge and subnormal values, indexes beyond their arrays,
// a record array too short for the group, MesLen -1, 0 and small, host variables that overlap
// and the control words of older and newer hosts; each call must leave the same bytes in host
// storage, the same result, the same exception code, the caller's control word and no flag
// pending that the caller's word unmasks.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

#include "model/records.h"
#include "seh.h"
#include "support/harness.h"
#include "support/x87.h"

// The number text's exact routine is the reference's.
#include "sim/number_format.h"
#include "support/host_values.h"

namespace {

using ryx::AComposant;
using ryx::RComposant;
using ryx::TTabCompoOp;
using ryx::TZonePar;

using testkit::kOverflow;
using testkit::kRangeCheck;
// Masks the six x87 exceptions, keeps 64-bit precision and rounds to nearest.
constexpr uint16_t kLibraryWord = 0x037F;

// ---------------------------------------------------------------------------------------------
// Reference routines

namespace ref {

// Thrown by the reference routines when an index or a sum leaves its range. run() catches it and
// returns the code, to be compared with the one the library raised.
struct RangeFail {
    uint32_t code;
};
[[noreturn]] void index_error() { throw RangeFail{kRangeCheck}; }

// The host's dynamic arrays hold their element count in the 32 bits just before the first element.
// A null pointer is an empty array, and a negative count is taken as 0, so an index test against
// it fails.
int32_t count_of(const void* first) {
    if (!first) return 0;
    int32_t n;
    std::memcpy(&n, static_cast<const uint8_t*>(first) - 4, 4);
    return n < 0 ? 0 : n;
}
// The host passes the address of its array variable, not the array, so either of the two pointers
// may be null; both cases end as an array of count 0.
void* deref(void** var) { return var ? *var : nullptr; }

// Array elements are ten bytes with no padding, while a long double takes more in memory. Reading
// sizeof(long double) bytes would run into the next element, or past the last one.
long double load(const void* p) {
    long double v = 0;
    std::memcpy(&v, p, 10);
    return v;
}
// Writes exactly ten bytes, so the start of the following element keeps its value.
void store(void* p, long double v) { std::memcpy(p, &v, 10); }

template <class T>
struct Records {
    explicit Records(void** var) : data(static_cast<T*>(deref(var))), n(count_of(data)) {}
    // The index is taken in 64 bits so that a caller's sum can't wrap back into range before it is
    // tested. The test comes at the use, which fixes the point where a range error cuts the call
    // short.
    T& operator[](int64_t i) const {
        if (i < 0 || i >= n) index_error();
        return data[i];
    }
    T* data;
    int32_t n;
};

// The same test for arrays of ten-byte values, which need their own stride: element 3 starts at
// byte 30.
struct Values {
    explicit Values(void** var) : data(static_cast<uint8_t*>(deref(var))), n(count_of(data)) {}
    long double get(int64_t i) const {
        if (i < 0 || i >= n) index_error();
        return load(data + i * 10);
    }
    void set(int64_t i, long double v) const {
        if (i < 0 || i >= n) index_error();
        store(data + i * 10, v);
    }
    uint8_t* data;
    int32_t n;
};

// Finds the record at a distance from the amplifier's own. Own 7 and distance -6 give record 1.
// Own 2 gives -4, which passes here and fails later in Records as a range error; only a sum
// outside 32 bits gives the overflow code.
int32_t member(int32_t own, int distance) {
    const int64_t r = int64_t{own} + distance;
    if (r < INT32_MIN || r > INT32_MAX) throw RangeFail{kOverflow};
    return static_cast<int32_t>(r);
}

struct Amp {
    // Looks up the own record, then its component, then the zone behind it. A failure in any of
    // the three throws before the routine has written to host storage. The component reference
    // stays valid after the temporary Records is gone, because it refers to the host's array.
    Amp(void** TabCompo, void** TabRCompo, int32_t own)
        : records(TabRCompo), own(own), A(records[own].AffiCompo), compo(Records<AComposant>(TabCompo)[A]) {
        // The zone's address is read as 32 bits, and a zero address counts as a range error like a
        // bad index.
        const uint32_t address = static_cast<uint32_t>(compo.RPtr);
        if (address == 0) index_error();
        zone = reinterpret_cast<const TZonePar*>(static_cast<uintptr_t>(address));
    }
    int16_t indice(int distance) const { return records[member(own, distance)].Indice; }
    // A negative index means the terminal isn't connected and reads as 0 without touching the
    // array. An index of 39 in an array of 15 is a range error.
    long double value(int distance, const Values& v) const {
        const int16_t k = indice(distance);
        return k >= 0 ? v.get(k) : 0.0L;
    }
    long double slot(int k) const { return zone->Dpt[k]; }

    // Members are initialised in this order, not in that of the constructor's list: records must
    // come before A, and A before compo, since each is used to find the next.
    Records<RComposant> records;
    int32_t own;
    int32_t A;
    const AComposant& compo;
    const TZonePar* zone = nullptr;
};

// Distances in records from the amplifier's own record. With own 7 they reach records 1, 2, 5, 11
// and 12.
constexpr int kDiff = -6, kPlus = -5, kMinus = -2, kSupply = 4, kNull = 5;

// Sums the input terms, limits the sum to slot 12 and then limits the step away from prev. The
// terminals are read first, in a fixed order. A NaN sum fails the comparisons below and comes back
// as it is.
long double equation(const Amp& a, const Values& X, const Values& XMem, long double prev, long double DeltaT) {
    const long double Vd = a.value(kDiff, X);
    const long double Va = a.value(kPlus, X);
    const long double Vb = a.value(kMinus, X);
    long double Vn = 0;
    const int16_t k = a.indice(kNull);
    // Without this terminal Vn stays 0; slot 6 is subtracted only when the terminal is connected.
    // The value comes from XMem, not from X like the other three.
    if (k >= 0) Vn = std::fabs(XMem.get(k)) - a.slot(6);
    // With slot 11 = 200, Vd = 0.00001, slot 4 = 0.001, Vn = 0, slot 50 = 0.002 and Va = Vb = 1,
    // this is 2 + 0.001 + 0 + 0.002 = 2.003.
    long double out = ((1000.0L * a.slot(11) * Vd + a.slot(4)) + Vn) + a.slot(50) * (Va + Vb) / 2;
    const long double Vsat = a.slot(12);
    // A zero slot 12 switches the limit off. With 13, a sum of 20 becomes 13 and a sum of -20
    // becomes -13.
    if (Vsat != 0 && std::fabs(out) > Vsat) out = out >= 0 ? Vsat : -Vsat;
    const long double SR = a.slot(15);
    if (SR == 0) return out;
    // Slot 15 is a rate per microsecond and DeltaT is in seconds. A rate of 0.5 over 0.000001
    // gives D = 0.5, so from prev = 0 a sum of 2.003 comes out as 0.5.
    const long double D = DeltaT * SR / 0.000001L;
    // The plain comparison with prev matters when D is negative, which random values of DeltaT and
    // slot 15 can give. With prev 0, out 0.5 and D -1 the second branch returns -1; without the
    // first test this line would return 1.
    if (out < prev && out < prev - D) return prev - D;
    if (out > prev && out > prev + D) return prev + D;
    return out;
}

struct Library {
    HMODULE module;
    uint16_t lang = 0;

    // Returns a view into the module's own string resource, or an empty view when the string isn't
    // there.
    std::wstring_view message(uint16_t n) {
        static const uint16_t kLanguages[] = {1, 4, 7, 9, 10, 12, 13, 16, 17, 22, 25, 33, 57};
        // An unlisted language is replaced by 9, and the change stays in lang until the next call
        // sets it. So 1036 gives 9, and message 136 is then string 9136.
        if (std::find(std::begin(kLanguages), std::end(kLanguages), lang) == std::end(kLanguages)) lang = 9;
        const wchar_t* text = nullptr;
        // With a buffer size of 0, LoadStringW copies nothing and stores a pointer to the resource
        // itself. That text has no terminator, so the returned length must be used.
        const int len = LoadStringW(module, lang * 1000u + n, reinterpret_cast<LPWSTR>(&text), 0);
        return len > 0 && text ? std::wstring_view(text, static_cast<size_t>(len)) : std::wstring_view();
    }
};

// Takes the first character of the user's decimal separator, or a point when Windows returns none.
wchar_t decimal_separator() {
    wchar_t sep[8] = {};
    return GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, sep, 8) > 0 && sep[0] ? sep[0] : L'.';
}

// Appends rating texts to the host's message buffer. The buffer must have room for max characters
// and a terminator after them.
struct Texts {
    wchar_t* buf;
    int32_t max;
    int32_t len = -1;  // not opened yet
    wchar_t sep = L'.';

    // Cuts the piece at max: with max 5 and "abc" held, "12345" leaves "abc12". The terminator is
    // written even when nothing fits, so older text longer than max is cut there too, and max 0
    // empties the buffer.
    void append(std::wstring_view piece) {
        for (wchar_t c : piece) {
            if (len >= max) break;
            buf[len++] = c;
        }
        buf[len] = 0;
    }
    void add(Library& lib, const AComposant& compo, uint16_t head, uint16_t tail, long double shown) {
        // The buffer is looked at only when the first text is due. A negative max is therefore no
        // error in a call that has no rating to report; when there is one, the values stored
        // before it stay written.
        if (len < 0) {
            if (max < 0) index_error();
            len = 0;
            while (len < max && buf[len] != 0) ++len;
            sep = decimal_separator();
        }
        // A name that uses its ten characters has no terminator, so the scan stops at ten.
        size_t name = 0;
        while (name < 10 && compo.RTypCompo[name] != 0) ++name;
        append(lib.message(head));
        append(std::wstring_view(compo.RTypCompo, name));
        append(std::to_wstring(compo.RangCompo));
        append(lib.message(tail));
        append(ryx::NumberText::exact(shown, sep).view());
        append(L";");
    }
};

// The rating tests as a table: measure, limit slot (-1: none), kind of comparison, wording.
enum Kind { Above, MagnitudeAbove, AboveTwice, Negative };
// One row of the table. The codes 0, 1 and 2 don't collide with the terminal distances -6, -5, -2,
// 4 and 5, so one field can hold either.
struct Rating {
    int what;  // 0 power, 1 temperature, 2 current, then the members by distance
    int slot;
    Kind kind;
    uint16_t head, tail;
    bool shows;
};
// The row order is the order of the texts in the buffer, and of the reads that may end the call
// with a range error. Both are compared, so rows can't be moved freely.
const Rating kRatings[] = {
    {0, 1, Above, 136, 130, true},           {1, 18, Above, 136, 132, true},
    {2, 13, Above, 136, 131, true},          {kDiff, 2, MagnitudeAbove, 137, 113, true},
    {kPlus, 3, MagnitudeAbove, 138, 113, true}, {kMinus, 3, MagnitudeAbove, 139, 113, true},
    {kSupply, 19, AboveTwice, 136, 20, true}, {kNull, -1, Negative, 136, 21, false},
};

void ratings(Library& lib, const Amp& a, const Values& X, const Values& Temp, int32_t NumX, long double out,
             long double TempAmb, wchar_t* MesText, int32_t MesLen) {
    // X is read after cal_compo has stored the new output. When TabPrev is the same array as TabX,
    // this factor is already the new output.
    const long double P = std::fabs(out * X.get(NumX));
    Texts texts{MesText, MesLen};
    for (const Rating& r : kRatings) {
        long double v;
        if (r.what == 0) {
            v = P;
        } else if (r.what == 1) {
            // The temperature is stored whether or not slot 18 sets a limit. With P = 3, slot 17 =
            // 150 and an ambient of 25 it is 475, well above a limit of 125.
            Temp.set(a.A, P * a.slot(17) + TempAmb);
            v = Temp.get(a.A);
        } else if (r.what == 2) {
            v = X.get(NumX);
        } else if (r.what == kNull) {
            // The measure is the index itself: a negative one, meaning not connected, is what this
            // row reports, with 0 shown as the number.
            v = a.indice(kNull);
        } else {
            v = a.value(r.what, X);
        }
        const long double limit = r.slot < 0 ? 0.0L : a.slot(r.slot);
        // A limit of zero, of either sign, switches the row off. The measure has been read by
        // then, so a bad index still ends the call. The row without a slot isn't skipped.
        if (r.slot >= 0 && limit == 0) continue;
        // Above compares with the sign, so a current of -1 doesn't exceed 0.02. AboveTwice with
        // slot 19 = 15 reports from just over 30. A NaN on either side gives no text.
        const bool exceeded = r.kind == Above            ? v > limit
                              : r.kind == MagnitudeAbove ? std::fabs(v) > limit
                              : r.kind == AboveTwice     ? v > 2 * limit
                                                         : v < 0;
        if (exceeded) texts.add(lib, a.compo, r.head, r.tail, r.shows ? v : 0.0L);
    }
}

// The test fills this by position, so the order of the fields must match the list at the call.
struct StepArgs {
    uint16_t mode;
    void **TabCompo, **TabRCompo;
    uint16_t lang;
    int32_t NumRCompo;
    void **TabXMem, **TabSource;
    void* ValSource;
    void** TabX;
    int32_t NumX;
    void **TabPrev, **TabTemp;
    long double TempAmb, DeltaT;
    wchar_t* MesText;
    int32_t MesLen;
    int16_t* CalState;
};

// Operations 0 and 7 write nothing, but they still look up the amplifier and so can end with a
// range error. The order of the stores matters: an error part way leaves the earlier ones in host
// storage.
void cal_compo(Library& lib, const StepArgs& s) {
    lib.lang = s.lang;
    const Amp a(s.TabCompo, s.TabRCompo, s.NumRCompo);
    const Values X(s.TabX), XMem(s.TabXMem), Source(s.TabSource), Prev(s.TabPrev), Temp(s.TabTemp);
    if (s.mode == 1 || s.mode == 2) {
        // Prev is read before equation() starts, so a NumX outside it fails ahead of any bad
        // terminal index.
        const long double out = equation(a, X, XMem, Prev.get(s.NumX), s.DeltaT);
        store(s.ValSource, out);
        // X is read again here, after the store to ValSource, because ValSource may lie inside
        // TabX and have just changed this element.
        XMem.set(s.NumX, X.get(s.NumX));
        Source.set(s.NumX, out);
        // Operation 2 does the work of operation 1 and then replaces the source value with X at
        // NumX.
        if (s.mode == 2) store(s.ValSource, X.get(s.NumX));
    } else if (s.mode == 3 || s.mode == 4) {
        store(s.ValSource, 0.0L);
    } else if (s.mode == 5) {
        const long double out = equation(a, X, XMem, Prev.get(s.NumX), s.DeltaT);
        store(s.ValSource, out);
        // The old value has served as the start of the step by now. The ratings follow this store,
        // and CalState is set last, so a range error in the ratings leaves CalState as it was.
        Prev.set(s.NumX, out);
        ratings(lib, a, X, Temp, s.NumX, out, s.TempAmb, s.MesText, s.MesLen);
        *s.CalState = 1;
    } else if (s.mode == 6) {
        *s.CalState = 4;
    }
}

struct OperaArgs {
    void **TabCompo, **TabRCompo, **TabX, **TabXMem;
    uint16_t lang;
    int32_t NumRCompo;
    TTabCompoOp* CompoOp;
    int32_t NumX;
    long double DeltaT;
};

// The amplifier is looked up before anything is cleared, so a bad own index leaves CompoOp
// untouched. A bad terminal index comes later and leaves it cleared, with Er and R at 0.
void cal_opera(Library& lib, const OperaArgs& o) {
    const Amp a(o.TabCompo, o.TabRCompo, o.NumRCompo);
    lib.lang = o.lang;
    TTabCompoOp& op = *o.CompoOp;
    op.R = op.C = op.L = op.Er = op.Ir = op.Ej = op.Ij = op.Fq = 0;
    op.TypeLien = 0;
    op.Beta1 = op.Beta2 = 0;
    op.Lien1 = op.Lien2 = -1;
    const Values X(o.TabX);
    // Here the step is limited from X at NumX, as this call takes no array of previous values. The
    // result is rounded to double only after the whole equation.
    op.Er = static_cast<double>(equation(a, X, Values(o.TabXMem), X.get(o.NumX), o.DeltaT));
    op.R = 0.01;
}

// Runs a reference routine under the library's control word; the exception code, 0 for none.
template <class F>
uint32_t run(F&& f) {
    // Extended results depend on the precision and rounding bits, so the reference can't run under
    // whatever word was last in force.
    testkit::set_control_word(kLibraryWord);
    uint32_t code = 0;
    try {
        f();
    } catch (const RangeFail& e) {
        code = e.code;
    }
    testkit::set_control_word(kLibraryWord);
    return code;
}

}  // namespace ref

// ---------------------------------------------------------------------------------------------
// Random host storage and calls

// 80-bit values of every class the x87 knows, weighted towards what a circuit gives.
class Values80 {
public:
    explicit Values80(std::mt19937& rng) : rng_(rng) {}

    long double typical(double scale) { return static_cast<long double>(uniform(-1, 1)) * scale; }
    // Thirteen of the 48 cases are special; the other 35 are typical values scaled by a power of
    // ten from -4 to 4.
    long double any(double scale) {
        switch (pick(48)) {
            case 0: return 0.0L;
            case 1: return -0.0L;
            // In the 80-bit format bit 63 is an explicit integer bit. Setting it gives a normal
            // number; the cases that leave it clear under a nonzero exponent make patterns the x87
            // rejects. 16383 is the exponent bias.
            case 2: return bits(uint64_t{1} << 63 | next64() >> 1, exponent(16383 + 299, 16383 + 301));  // about 2^300
            case 3: return bits(uint64_t{1} << 63 | next64() >> 1, exponent(16383 + 302, 0x7FFE));       // huge
            case 4: return bits(uint64_t{1} << 63 | next64() >> 1, exponent(1, 16383 - 300));            // tiny
            case 5: return bits(next64() >> 1, sign());                                                 // denormal
            case 6: return bits(uint64_t{1} << 63 | next64() >> 1, sign());                             // pseudo-denormal
            case 7: return bits(next64() >> 1, exponent(1, 0x7FFE));                                    // unnormal
            case 8: return bits(uint64_t{1} << 63, sign() | 0x7FFF);                                    // infinity
            case 9: return bits(uint64_t{3} << 62 | (next64() >> 2), sign() | 0x7FFF);                  // quiet NaN
            case 10: return bits(uint64_t{1} << 63 | 1, sign() | 0x7FFF);                               // signalling NaN
            case 11: return bits(next64() >> 1, sign() | 0x7FFF);                                       // pseudo-NaN or -infinity
            case 12: return static_cast<long double>(pick(2000) - 1000) / 8;                            // halves, eighths
            default: return typical(scale) * std::pow(10.0L, static_cast<int>(pick(9)) - 4);
        }
    }
    // Eight of the 20 cases are special; the rest lie between 0.1 and 3 times the typical value.
    double slot(double typical_value) {
        switch (pick(20)) {
            case 0: return pick(2) ? 0.0 : -0.0;  // either zero switches a limit off
            case 1: return -typical_value;
            case 2: return 1e300 * uniform(0.5, 1.5);
            case 3: return std::ldexp(uniform(1, 2), 1023 + 299 + static_cast<int>(pick(3)) - 1023);  // about 2^300
            case 4: return std::numeric_limits<double>::denorm_min() * pick(1000);
            case 5: return INFINITY;
            case 6: return NAN;
            case 7: {
                const uint64_t snan = 0x7FF0000000000001ull;
                double d;
                std::memcpy(&d, &snan, 8);
                return d;
            }
            default: return typical_value * uniform(0.1, 3);
        }
    }
    // Gives 0 to n - 1. n must not be 0, as n - 1 would wrap to the largest 32-bit number.
    uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng_); }

private:
    uint64_t next64() { return (uint64_t{rng_()} << 32) | rng_(); }
    uint16_t sign() { return pick(2) ? 0x8000 : 0; }
    uint16_t exponent(uint32_t lo, uint32_t hi) {
        return static_cast<uint16_t>(sign() | std::uniform_int_distribution<uint32_t>(lo, hi)(rng_));
    }
    // Builds the value from its bytes, eight of significand and then two of sign and exponent,
    // because no arithmetic could produce the invalid patterns.
    static long double bits(uint64_t significand, uint16_t sign_exponent) {
        long double v = 0;
        std::memcpy(&v, &significand, 8);
        std::memcpy(reinterpret_cast<uint8_t*>(&v) + 8, &sign_exponent, 2);
        return v;
    }
    std::mt19937& rng_;
};

// One op-amp's host storage: component, zone, records and value arrays, and the host's variables.
struct Storage {
    // With own record 7, the distances -6 to 5 reach records 1 to 12, inside the 15 there are.
    static constexpr int kOwn = 7;
    static constexpr int kChars = 48;

    hostkit::DelphiArray<AComposant> tabcompo{1};
    hostkit::DelphiArray<RComposant> tabrcompo{15};
    hostkit::ExtArray tabx{15}, tabxmem{15}, tabsource{15}, tabprev{15}, tabtemp{1};
    TZonePar zone{};
    // A call writes ten of these bytes. The others are compared as well, so a write that is too
    // long shows up.
    uint8_t val_source[16] = {};
    int16_t cal_state[4] = {};
    // The spare eight characters hold the terminator at kChars and starting text that is longer
    // than kChars.
    wchar_t mes_text[kChars + 8] = {};
    TTabCompoOp compo_op{};

    // The bytes the calls may write (and, where host variables overlap, read), region by region
    // in one order: the one list that image() and restore() both follow.
    template <class Self, class Visit>
    static void each_region(Self& s, Visit visit) {
        // Empty arrays are skipped, as they have no element 0 to point to. The component and the
        // zone are left out because the reference routines only read them.
        for (auto* a : {&s.tabx, &s.tabxmem, &s.tabsource, &s.tabprev, &s.tabtemp})
            if (a->size()) visit(a->bytes(0), a->size() * 10);
        if (s.tabrcompo.size()) visit(s.tabrcompo.bytes(0), s.tabrcompo.size() * sizeof(RComposant));
        visit(s.val_source, sizeof s.val_source);
        visit(s.cal_state, sizeof s.cal_state);
        visit(s.mes_text, sizeof s.mes_text);
        visit(&s.compo_op, sizeof s.compo_op);
    }
    std::vector<uint8_t> image() const {
        std::vector<uint8_t> out;
        each_region(*this, [&](const void* p, size_t n) {
            out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
        });
        return out;
    }
    // The arrays must have the sizes they had when the image was taken, since the image holds no
    // sizes. Only randomise() changes them.
    void restore(const std::vector<uint8_t>& image) {
        size_t at = 0;
        each_region(*this, [&](void* p, size_t n) {
            std::memcpy(p, image.data() + at, n);
            at += n;
        });
    }
};

// The typical value of each zone slot that the calls read.
const std::pair<int, double> kSlots[] = {{1, 0.5},  {2, 30},     {3, 15},  {4, 0.001},  {6, 15},
                                         {11, 200}, {12, 13},    {13, 0.02}, {15, 0.5}, {17, 150},
                                         {18, 125}, {19, 15},    {50, 0.002}};

// A new random state of the storage: sizes, indexes, values, limits and the message text.
void randomise(Storage& s, Values80& r) {
    // One state in eight is broken. The others keep full sizes, so that most calls get past the
    // index tests to the arithmetic.
    const bool broken = r.pick(8) == 0;  // sizes and indexes beyond their arrays
    s.tabrcompo.resize(broken ? r.pick(18) : 15);
    s.tabcompo.resize(broken && r.pick(4) == 0 ? 0 : 1);
    for (hostkit::ExtArray* a : {&s.tabx, &s.tabxmem, &s.tabsource, &s.tabprev})
        a->resize(broken && r.pick(3) == 0 ? r.pick(16) : 15);
    s.tabtemp.resize(broken && r.pick(3) == 0 ? 0 : 1);
    if (s.tabcompo.size()) {
        AComposant& c = s.tabcompo[0];
        c.RPtr = broken && r.pick(6) == 0 ? 0 : reinterpret_cast<uintptr_t>(&s.zone);
        // The last name fills the ten characters, so wcsncpy writes no terminator after it.
        const wchar_t* names[] = {L"Aop", L"", L"LongTypeNm"};
        std::memset(c.RTypCompo, 0, sizeof c.RTypCompo);
        std::wcsncpy(c.RTypCompo, names[r.pick(3)], 10);
        c.RangCompo = static_cast<uint16_t>(r.pick(3) ? r.pick(20) : r.pick(65536));
    }
    for (size_t k = 0; k < s.tabrcompo.size(); ++k) {
        RComposant& rec = s.tabrcompo[k];
        // Gives -1, 0 or 1; with a single component both -1 and 1 are out of range.
        rec.AffiCompo = broken && r.pick(10) == 0 ? static_cast<int32_t>(r.pick(3)) - 1 : 0;
        // Record k points to value k, so own record 7 has its differential input at value 1.
        rec.Indice = static_cast<int16_t>(k);
        const uint32_t p = r.pick(24);
        // An unconnected terminal is legal, so it also occurs in states that aren't broken.
        if (p == 0) rec.Indice = -1;
        if (p == 1 && broken) rec.Indice = static_cast<int16_t>(r.pick(40));
        if (p == 2 && broken) rec.Indice = static_cast<int16_t>(INT16_MIN + r.pick(3));
    }
    const bool tame = r.pick(4) != 0;  // values of a working circuit only
    for (size_t k = 0; k < s.tabx.size(); ++k) s.tabx.set(k, tame ? r.typical(15) : r.any(15));
    for (size_t k = 0; k < s.tabxmem.size(); ++k) s.tabxmem.set(k, tame ? r.typical(16) : r.any(16));
    for (size_t k = 0; k < s.tabprev.size(); ++k) s.tabprev.set(k, tame ? r.typical(13) : r.any(13));
    for (size_t k = 0; k < s.tabsource.size(); ++k) s.tabsource.set(k, r.typical(1));
    if (s.tabtemp.size()) s.tabtemp.set(0, r.typical(100));
    // The typical slot 11 of 200 multiplies this input by 200000, so 0.0001 already gives 20
    // against a limit of 13. Inputs of several volts would nearly always end at the limit and
    // leave the rest of the equation untested.
    if (tame && s.tabx.size() > 1) s.tabx.set(1, r.typical(1e-4));  // differential input
    // Even in a tame state one slot in three comes from slot(), so switched-off, infinite and NaN
    // limits also meet ordinary values.
    for (const auto& slot : kSlots) s.zone.Dpt[slot.first] = tame && r.pick(3) ? slot.second * r.uniform(0.05, 3) : r.slot(slot.second);
    std::memset(s.val_source, 0xA5, sizeof s.val_source);
    // Neither 1 nor 4, the states the reference stores, so a missing or an extra write shows. The
    // fill patterns around it serve the same end.
    s.cal_state[0] = -7;
    std::fill(std::begin(s.mes_text), std::end(s.mes_text), L'#');
    // Up to 51 characters, more than kChars, so that some calls find a buffer already longer than
    // they may use.
    const size_t held = r.pick(3) == 0 ? r.pick(Storage::kChars + 4) : 0;
    for (size_t k = 0; k < held; ++k) s.mes_text[k] = static_cast<wchar_t>(L'a' + r.pick(26));
    s.mes_text[held] = 0;
    std::memset(&s.compo_op, 0x5A, sizeof s.compo_op);
}

// What one call left behind.
struct Outcome {
    std::vector<uint8_t> storage;
    uint32_t code;
    uint8_t result;
    uint16_t control_word;
    uint16_t unmasked_pending;
    uint16_t tags;
};

uint16_t tag_word() {
    uint16_t env[14];
    // The 32-bit environment is 28 bytes long, with the control word first and the tag word at
    // byte 8, which is env[4]. A tag word of 0xFFFF means that the eight registers are empty.
    __asm__ __volatile__("fnstenv %0\n\tfldcw %0" : "+m"(env));  // fnstenv masks all: the word back
    return env[4];
}

class SolverDifferential : public ::testing::Test {
protected:
    void SetUp() override {
        h.handshake(9);
        // The reference reads its messages from the string table of the library under test, so the
        // wording can't differ between the two.
        lib.module = h.ryx.module;
    }
    testkit::Harness h;
    ref::Library lib{nullptr};
};

// The seed of the run: RYX_SOLVER_SEED when it is set (a change of the computation is run with
// several), else a fixed one.
uint32_t solver_seed() {
    constexpr uint32_t kFixedSeed = 20261224;
    const char* text = std::getenv("RYX_SOLVER_SEED");
    // A text that doesn't start with a number gives seed 0.
    return text && *text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : kFixedSeed;
}

TEST_F(SolverDifferential, RandomCallsMatchTheReferenceByteForByte) {
    const uint32_t kSeed = solver_seed();
    constexpr int kCalls = 200000;
    // 0x1332 leaves invalid operation, zero divide and overflow unmasked, and 0x1320 masks only
    // inexact. 0x027F sets 53-bit precision, which would change the results if a call computed
    // under it. 0x1332 is listed twice to be drawn twice as often.
    const uint16_t kControlWords[] = {0x037F, 0x1332, 0x1332, 0x027F, 0x133F, 0x1320};
    std::mt19937 rng(kSeed);
    Values80 r(rng);
    Storage s;
    int differences = 0, errors = 0, texts = 0, unmasking = 0;
    const auto start = std::chrono::steady_clock::now();
    int call = 0;
    for (; call < kCalls && differences < 5; ++call) {
        // Sixteen calls share a state, each going on from the storage the one before left, so
        // stored values feed later calls and messages pile up.
        if (call % 16 == 0) randomise(s, r);
        const uint16_t cw = kControlWords[r.pick(std::size(kControlWords))];
        const bool opera = r.pick(5) == 0;
        // Three calls in four are operation 1 or 5, which do most of the work; the rest are spread
        // over 0 to 7.
        const uint16_t mode = static_cast<uint16_t>(r.pick(4) ? (r.pick(2) ? 1 : 5) : r.pick(8));
        const uint16_t langs[] = {9, 12, 0, 7, 57, 1036, 22};
        const uint16_t lang = langs[r.pick(std::size(langs))];
        int32_t own = Storage::kOwn, num_x = Storage::kOwn;
        if (r.pick(12) == 0) own = static_cast<int32_t>(r.pick(20)) - 2;
        // Indexes at the ends of the 32-bit range, where adding a distance before the test would
        // wrap.
        if (r.pick(40) == 0) own = r.pick(2) ? INT32_MAX - static_cast<int32_t>(r.pick(6)) : INT32_MIN;
        if (r.pick(12) == 0) num_x = static_cast<int32_t>(r.pick(20)) - 2;
        const int32_t lens[] = {-1, 0, 1, 5, 12, 30, Storage::kChars};
        const int32_t mes_len = r.pick(3) ? Storage::kChars : lens[r.pick(std::size(lens))];
        const long double TempAmb = r.pick(8) ? 25 + r.typical(20) : r.any(100);
        const long double DeltaT = r.pick(8) ? 1e-6L * (1 + r.pick(10)) : r.any(1e-6);
        // Host variables that overlap: the source value inside TabX, TabPrev the same array as TabX.
        void* val_source = s.val_source;
        // The source value then shares an element with TabX, so the order of stores and reads
        // inside a call shows in the result. The size test also keeps pick() from getting 0.
        if (r.pick(40) == 0 && s.tabx.size() > 3) val_source = s.tabx.bytes(r.pick(static_cast<uint32_t>(s.tabx.size())));
        void** tabprev = r.pick(40) == 0 ? s.tabx.ref() : s.tabprev.ref();
        const bool flags_set = r.pick(2) != 0;  // the caller's own masked flags pending on entry

        // Both sides must start from the same bytes, so they are saved before the library's call
        // changes them.
        const std::vector<uint8_t> before = s.image();
        Outcome got{};
        {
            testkit::set_control_word(cw);
            if (flags_set) {
                // volatile keeps the division at run time; a constant worked out by the compiler
                // would set no flag.
                volatile long double third = 1;
                third = third / 3;  // inexact, masked by every word above
            }
            // When the call raises, result keeps the 0 it was initialised with, so the comparison
            // below holds for both ways out.
            got.code = hostkit::catch_seh([&] {
                if (opera) {
                    got.result = h.ryx.CalOpera(s.tabcompo.ref(), s.tabrcompo.ref(), s.tabx.ref(), s.tabxmem.ref(),
                                                lang, h.tablib.ref(), own, 0, &s.compo_op, num_x, 0, 0, 0, DeltaT,
                                                L"", nullptr, nullptr, nullptr);
                } else {
                    got.result = h.ryx.CalCompo(mode, s.tabcompo.ref(), s.tabrcompo.ref(), lang, h.tablib.ref(), own,
                                                s.tabxmem.ref(), s.tabsource.ref(),
                                                static_cast<hostkit::Ext*>(val_source), s.tabx.ref(), num_x, tabprev,
                                                s.tabtemp.ref(), 0, TempAmb, DeltaT, hostkit::kFalseWithGarbage,
                                                s.mes_text, mes_len, nullptr, s.cal_state, nullptr, 0);
                }
            });
            // The words are read before anything resets them: fnstenv masks the exceptions and
            // fninit clears the flags and registers.
            got.control_word = testkit::control_word();
            // The low six status bits are the exception flags; those masked in the caller's word,
            // like the inexact one set above, are allowed to stay.
            got.unmasked_pending = testkit::status_word() & ~cw & 0x3F;
            got.tags = tag_word();
            got.storage = s.image();
            __asm__ __volatile__("fninit");  // registers a faulty call left in use freed
            testkit::set_control_word(kLibraryWord);
        }
        s.restore(before);
        Outcome want{};
        want.code = ref::run([&] {
            if (opera) {
                ref::cal_opera(lib, {s.tabcompo.ref(), s.tabrcompo.ref(), s.tabx.ref(), s.tabxmem.ref(), lang, own,
                                     &s.compo_op, num_x, DeltaT});
            } else {
                ref::cal_compo(lib, {mode, s.tabcompo.ref(), s.tabrcompo.ref(), lang, own, s.tabxmem.ref(),
                                     s.tabsource.ref(), val_source, s.tabx.ref(), num_x, tabprev, s.tabtemp.ref(),
                                     TempAmb, DeltaT, s.mes_text, mes_len, s.cal_state});
            }
        });
        want.control_word = cw;
        want.tags = 0xFFFF;
        want.storage = s.image();

        errors += want.code != 0;
        // The starting text is only letters, so a semicolon in the buffer comes from a rating
        // text, of this call or an earlier one on the same state.
        texts += !opera && mode == 5 && std::wstring_view(s.mes_text).find(L';') != std::wstring_view::npos;
        unmasking += (cw & 0x0F3F) == 0x0332;
        // The mask 0x1F3F leaves out bits 6 and 7 of the control word, which control nothing.
        const bool same = got.storage == want.storage && got.code == want.code && got.result == 0 &&
                          (got.control_word & 0x1F3F) == (cw & 0x1F3F) && got.unmasked_pending == 0 &&
                          got.tags == 0xFFFF;
        if (!same) {
            ++differences;
            ADD_FAILURE() << "call " << call << (opera ? " CalOpera" : " CalCompo, operation ")
                          << (opera ? std::string() : std::to_string(mode)) << ", control word " << std::hex << cw << ": code " << got.code << " (reference "
                          << want.code << "), storage " << (got.storage == want.storage ? "same" : "differs")
                          << ", control word after " << got.control_word << ", unmasked flags "
                          << got.unmasked_pending << ", tags " << got.tags;
        }
        // The reference has just written to the same storage, so the library's bytes are put back;
        // this only matters after a difference.
        s.restore(got.storage);  // the next call starts from what this one left
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d calls (seed %u) in %.1f s: %d ended by a range error, %d with rating texts in the buffer, %d "
                "under an unmasking word\n",
                call, kSeed, seconds, errors, texts, unmasking);
    // Guards against a run that passes because it tests little: at least 4001 calls must end in an
    // error, and at least 10001 must have rating texts.
    EXPECT_GT(errors, kCalls / 50);
    EXPECT_GT(texts, kCalls / 20);
    EXPECT_TRUE(testkit::lock_is_free(h.ryx));
}

}  // namespace
