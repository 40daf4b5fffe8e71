// The simulation exports: the group of fifteen solver records, the equation of the output source
// as the step computation and the operation description both see it, the operation codes, the
// rating texts, and the printable listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "seh.h"
#include "support/harness.h"
#include "support/x87.h"

// The number format is portable code: its cases, the decimal separator among them, are checked
// here directly rather than through the user's regional settings.
#include "sim/number_format.h"
#include "model/zone_slots.h"
#include "support/host_values.h"

using hostkit::DelphiArray;
using hostkit::ExtArray;
using hostkit::kFalseWithGarbage;
using hostkit::kTrueWithGarbage;
using ryx::kAcm;
using ryx::kAvol_V_per_mV;
using ryx::kCin_F;
using ryx::kGBW_MHz;
using ryx::kIb_A;
using ryx::kIoMax_A;
using ryx::kIos_A;
using ryx::kPdMax_W;
using ryx::kRin_Ohm;
using ryx::kRout_Ohm;
using ryx::kRth_C_per_W;
using ryx::kSR_V_per_us;
using ryx::kTMax_C;
using ryx::kViMax_V;
using ryx::kVidMax_V;
using ryx::kVnull_V;
using ryx::kVos_V;
using ryx::kVsat_V;
using ryx::kVsupply_V;
using ryx::AComposant;
using ryx::RComposant;
using ryx::TTabCompoOp;
using ryx::TZonePar;
using testkit::Harness;

namespace {

constexpr uint32_t kPlain = 0x2E808424u;
constexpr uint32_t kOwnCode = 0x13572468u;  // the test component's kind code
constexpr uint8_t kHostFill = 0xA5;         // what the host left in the record slots
using testkit::kOverflow;
using testkit::kRangeCheck;
using testkit::pole_capacitance;
using testkit::read_ext;

using testkit::control_word;
using testkit::set_control_word;
using testkit::status_word;

// The zone of a typical model: slot k = database field k.
void fill_typical_zone(TZonePar& zone) {
    const testkit::Model m = testkit::typical_model(L"X");
    for (size_t k = 0; k < m.fields.size(); ++k) zone.Dpt[k] = m.fields[k];
    zone.Dpt[kAcm] = 0.0063;
}

uint32_t address_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// ---------------------------------------------------------------------------------------------
// Set-up

// One op-amp in host storage before a run, and a record array that the host has filled with
// its own bytes.
struct SetupBench {
    explicit SetupBench(size_t record_slots = 40) : records(record_slots) {
        std::memset(records.bytes(0), kHostFill, record_slots * sizeof(RComposant));
        compos[0].RComposant = kOwnCode;
        compos[0].RNumCompo = 6;
        compos[0].RPtr = address_of(&zone);
        fill_typical_zone(zone);
    }
    uint8_t init(Harness& h, uint16_t first, uint16_t rank, uint32_t use_tval = kFalseWithGarbage,
                 uint16_t num = 0) {
        ind = first;
        rang = rank;
        return h.ryx.InitParCompo(0xDEAD, num, &ind, compos.ref(), records.ref(), h.tablib.ref(), &rang,
                                  simul.ref(), 9, tval.value(), use_tval);
    }
    // Whether the bytes [offset, offset + n) of record `r` are still the host's.
    bool host_left(size_t r, size_t offset, size_t n) const {
        const uint8_t* b = records.bytes(r) + offset;
        for (size_t k = 0; k < n; ++k)
            if (b[k] != kHostFill) return false;
        return true;
    }
    bool untouched(size_t r) const { return host_left(r, 0, sizeof(RComposant)); }

    DelphiArray<AComposant> compos{1};
    TZonePar zone{};
    DelphiArray<RComposant> records;
    DelphiArray<double> simul{1};
    DelphiArray<double> tval;
    uint16_t ind = 0, rang = 0;
};

constexpr int16_t X = -1;  // an end internal to the group

// The group as it must be, written out record by record.
struct ExpectedRecord {
    const char* role;
    uint32_t code;
    uint16_t kind;
    std::function<double(const TZonePar&)> value;
    int16_t born0, born1;
};

std::vector<ExpectedRecord> expected_group(uint16_t model) {
    auto fixed = [](double v) { return [v](const TZonePar&) { return v; }; };
    auto slot = [](int k) { return [k](const TZonePar& z) { return z.Dpt[k]; }; };
    auto negated = [](int k) { return [k](const TZonePar& z) { return -z.Dpt[k]; }; };
    return {
        {"offset-current source", kPlain, 9, negated(kIos_A), X, X},
        {"differential input", kPlain, 2, slot(kRin_Ohm), 0, 1},
        {"first common mode", kPlain, 2, fixed(100000000), X, X},
        {"reference", kPlain, 0, fixed(0), X, 0x7FFF /* not written */},
        {"first input capacitance", kPlain, 10, slot(kCin_F), X, X},
        {"second common mode", kPlain, 2, fixed(100000000), X, X},
        {"second input capacitance", kPlain, 10, slot(kCin_F), X, X},
        {"own record", kOwnCode, model, fixed(0), X, X},
        {"output", kPlain, 2, slot(kRout_Ohm), X, 2},
        {"first bias source", kPlain, 9, negated(kIb_A), X, X},
        {"second bias source", kPlain, 9, negated(kIb_A), X, X},
        {"supply", kPlain, 2, fixed(4500), 6, 4},
        {"offset null", kPlain, 2, fixed(500), X, 3},
        {"second offset null", kPlain, 2, fixed(500), 5, X},
        {"pole capacitor", kPlain, 10, pole_capacitance, X, X},
    };
}

using End = std::pair<int, int>;  // (record of the group, end)

// The node that an end lies on: its terminal when attached, the reference for the reference
// element, else the node of the end that its link names (found by rank). Internal ends that only
// name each other make a node of their own.
std::string node_of(const SetupBench& b, size_t first, End e, int depth = 0) {
    const RComposant& r = b.records[first + e.first];
    if (r.RComposant == kPlain && r.RNumCompo == 0) return "reference";
    if (r.RABorn[e.second] >= 0) return "terminal " + std::to_string(r.RABorn[e.second]);
    if (depth > 15) return "internal";
    const ryx::TBorne& link = r.RBorne[e.second];
    const int named = int{link.BR} - int{b.records[first].RangCompo};
    if (named < 0 || named > 14 || link.BVal > 1) return "outside the group";
    if (link.Bi != b.records[first + named].RComposant) return "wrong code";
    return node_of(b, first, {named, link.BVal}, depth + 1);
}

const std::map<std::string, std::set<End>> kNodes = {
    {"terminal 0", {{1, 0}, {2, 0}, {4, 0}, {9, 0}, {0, 0}}},
    {"terminal 1", {{1, 1}, {5, 0}, {6, 0}, {10, 0}, {0, 1}}},
    {"reference", {{3, 0}, {2, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {9, 1}, {10, 1}, {14, 1}}},
    {"internal", {{7, 0}, {8, 0}}},
    {"terminal 2", {{8, 1}, {14, 0}}},
    {"terminal 6", {{11, 0}, {12, 0}}},
    {"terminal 4", {{11, 1}, {13, 1}}},
    {"terminal 3", {{12, 1}}},
    {"terminal 5", {{13, 0}}},
};

class SetUpGroup : public ::testing::Test {
protected:
    void SetUp() override {
        set_control_word(0x037F);
        h.handshake(9);
    }
    Harness h;
};

TEST_F(SetUpGroup, WritesTheFifteenRecordsWithTheirRanksAndWiring) {
    for (auto [first, rank] : {std::pair<uint16_t, uint16_t>{0, 0}, {20, 100}}) {
        SCOPED_TRACE("IndRCompo " + std::to_string(first) + ", NbRang " + std::to_string(rank));
        SetupBench b;
        ASSERT_EQ(b.init(h, first, rank), 1);
        EXPECT_EQ(b.ind, first + 14);
        EXPECT_EQ(b.rang, rank + 15);

        const std::vector<ExpectedRecord> group = expected_group(b.compos[0].RNumCompo);
        std::map<std::string, std::set<End>> nodes;
        for (int n = 0; n < 15; ++n) {
            SCOPED_TRACE(group[n].role);
            const RComposant& r = b.records[first + n];
            const bool reference = n == 3;
            EXPECT_EQ(r.RComposant, group[n].code);
            EXPECT_EQ(r.RNumCompo, group[n].kind);
            EXPECT_EQ(r.AffiCompo, 0);
            EXPECT_EQ(r.LienCompo, 0);
            EXPECT_EQ(r.RangCompo, rank + n + 1);
            EXPECT_EQ(r.RNbBorn, reference ? 1 : 2);
            EXPECT_EQ(r.RABorn[0], group[n].born0);
            if (!reference) {
                EXPECT_EQ(r.RABorn[1], group[n].born1);
            }
            EXPECT_EQ(r.RDonne[0], group[n].value(b.zone));
            for (int k = 1; k < 10; ++k) EXPECT_EQ(r.RDonne[k], 0.0) << "RDonne[" << k << "]";
            // What belongs to the host: alignment, Sens, Rien1-3, Indice, terminal positions and
            // pin numbers, and the reference element's second end.
            EXPECT_TRUE(b.host_left(first + n, 6, 2));
            EXPECT_TRUE(b.host_left(first + n, 48, 24)) << "Sens, Rien1, Rien2, Indice, Rien3";
            for (int t = 0; t < 2; ++t) {
                EXPECT_TRUE(b.host_left(first + n, 20 + 12 * t, 4)) << "PosX, PosY of end " << t;
                EXPECT_TRUE(b.host_left(first + n, 20 + 12 * t + 11, 1)) << "BBtr of end " << t;
            }
            if (reference) {
                EXPECT_TRUE(b.host_left(first + n, 32, 12) && b.host_left(first + n, 46, 2));
            }
            for (int t = 0; t < r.RNbBorn; ++t) nodes[node_of(b, first, {n, t})].insert({n, t});
        }
        EXPECT_EQ(nodes, kNodes);
        for (size_t r = 0; r < b.records.size(); ++r) {
            if (r < first || r > first + 14u) {
                EXPECT_TRUE(b.untouched(r)) << "slot " << r;
            }
        }
        if (first == 20) {
            const RComposant& diff = b.records[21];
            EXPECT_EQ(diff.RBorne[0].Bi, kPlain);
            EXPECT_EQ(diff.RBorne[0].BR, 103);
            EXPECT_EQ(diff.RBorne[0].BVal, 1);
            const RComposant& output = b.records[28];
            EXPECT_EQ(output.RBorne[0].Bi, kOwnCode);
            EXPECT_EQ(output.RBorne[0].BR, 108);
            EXPECT_EQ(output.RBorne[0].BVal, 0);
        }
    }
}

TEST_F(SetUpGroup, PoleCapacitanceIsComputedInExtendedPrecision) {
    SetupBench b;
    b.zone.Dpt[kGBW_MHz] = 1;    // GBW, MHz
    b.zone.Dpt[kAvol_V_per_mV] = 200;  // Avol, V/mV: Fc = 5 Hz
    b.zone.Dpt[kRout_Ohm] = 75;    // Rout, ohm
    ASSERT_EQ(b.init(h, 0, 0), 1);
    const long double C = 1.0L / ((6.283185307179586477L * 5.0L) * 75.0L);
    EXPECT_EQ(b.records[14].RDonne[0], static_cast<double>(C));
    EXPECT_NEAR(b.records[14].RDonne[0], 4.244e-4, 0.0005e-4);
}

TEST_F(SetUpGroup, ZeroGainFrequencyOrResistanceRaiseNothingIntoTheHost) {
    struct Case {
        double GBW_MHz, Avol_V_per_mV, Rout_Ohm;
        int fp_class;
    } cases[] = {
        {1, 0, 75, FP_ZERO},      // Fc infinite
        {0, 200, 75, FP_INFINITE},  // Fc = 0
        {1, 200, 0, FP_INFINITE},
        {0, 0, 75, FP_NAN},
    };
    for (const Case& c : cases) {
        SetupBench b;
        b.zone.Dpt[kGBW_MHz] = c.GBW_MHz;
        b.zone.Dpt[kAvol_V_per_mV] = c.Avol_V_per_mV;
        b.zone.Dpt[kRout_Ohm] = c.Rout_Ohm;
        set_control_word(0x1332);  // zero-divide, overflow and invalid operation unmasked
        const uint16_t callers = control_word();
        const uint8_t ok = b.init(h, 0, 0);
        const uint16_t cw = control_word(), sw = status_word();
        set_control_word(0x037F);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(cw, callers);
        EXPECT_EQ(cw & 0x1F3F, 0x1332);
        EXPECT_EQ(sw & 0x3F, 0) << "no exception flag left for the caller";
        EXPECT_EQ(std::fpclassify(b.records[14].RDonne[0]), c.fp_class);
    }
}

TEST_F(SetUpGroup, ModelNumberFromTheHostsValuesIsRoundedHalfToEven) {
    struct Case {
        double tval0;
        uint32_t code;     // 0: no range error
        uint16_t model;
    } cases[] = {{3, 0, 3}, {2.5, 0, 2}, {3.5, 0, 4}, {-0.4, 0, 0}, {65535.4, 0, 65535},
                 {-1, kRangeCheck, 0}, {65535.5, kRangeCheck, 0}, {NAN, kRangeCheck, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tval0);
        SetupBench b;
        b.tval.resize(2);
        b.tval[0] = c.tval0;
        uint8_t ok = 0;
        const uint32_t code = hostkit::catch_seh([&] { ok = b.init(h, 0, 50, kTrueWithGarbage); });
        EXPECT_EQ(code, c.code);
        if (c.code == 0) {
            EXPECT_EQ(ok, 1);
            EXPECT_EQ(b.records[7].RNumCompo, c.model);
        } else {
            // Records 0 to 6 stand, the rank of the own record was given out, IndRCompo is as it was.
            EXPECT_EQ(b.ind, 0);
            EXPECT_EQ(b.rang, 58);
            EXPECT_EQ(b.records[6].RangCompo, 57);
            EXPECT_TRUE(b.untouched(8));
        }
    }
}

TEST_F(SetUpGroup, WithoutHostValuesTheComponentsModelNumberIsUsed) {
    SetupBench b;  // TVal empty: it must not be looked at
    b.compos[0].RNumCompo = 4;
    for (int i = 0; i < 20; ++i) std::memcpy(b.compos[0].ADonne[i], L"1.5kXXXXXXXXXXXXXXXX", 32);  // full fields
    ASSERT_EQ(b.init(h, 0, 0, kFalseWithGarbage), 1);
    EXPECT_EQ(b.records[7].RNumCompo, 4);
    EXPECT_TRUE(h.window.texts().empty());
}

TEST_F(SetUpGroup, MissingConversionOrEmptyValuesEndTheCallBeforeAnythingIsWritten) {
    Harness no_conversion(L"quenta.dll", L"vardilo-no-StrRyxToFloat.dll");
    no_conversion.handshake(9);
    struct Case {
        Harness* harness;
        uint32_t use_tval;
        std::wstring text;
    } cases[] = {
        {&no_conversion, kFalseWithGarbage, L"0101;RyxAop.dll; StrRyxFloat=NIL, error = 4"},
        {&h, kTrueWithGarbage, L"0101;RyxAop.dll; TVal, error = 5"},
    };
    for (const Case& c : cases) {
        SetupBench b;
        c.harness->handshake(9);
        c.harness->window.clear();
        EXPECT_EQ(b.init(*c.harness, 3, 7, c.use_tval), 0);
        EXPECT_EQ(c.harness->window.texts(), std::vector<std::wstring>{c.text});
        EXPECT_EQ(b.ind, 3);
        EXPECT_EQ(b.rang, 7);
        for (size_t r = 0; r < b.records.size(); ++r) EXPECT_TRUE(b.untouched(r)) << "slot " << r;
    }
}

TEST_F(SetUpGroup, BrokenLimitsEndWithTheRangeErrorAndKeepWhatWasWritten) {
    struct Case {
        const char* name;
        size_t slots;
        uint16_t first, rank, num;
        uint32_t code;
        uint16_t rank_after;
        int written;  // records of the group that stand
    } cases[] = {
        {"component beyond TabCompo", 40, 0, 0, 1, kRangeCheck, 0, 0},
        {"TabRCompo one slot short", 14, 0, 0, 0, kRangeCheck, 15, 14},
        {"ranks beyond 65535", 40, 0, 65521, 0, kOverflow, 65535, 14},
        {"last index beyond 65535", 65537, 65522, 0, 0, kOverflow, 15, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetupBench b(c.slots);
        b.tval.resize(1);
        b.tval[0] = 1;
        const uint32_t code = hostkit::catch_seh([&] { b.init(h, c.first, c.rank, kTrueWithGarbage, c.num); });
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(b.ind, c.first);
        EXPECT_EQ(b.rang, c.rank_after);
        for (int n = 0; n < 15 && c.first + n < static_cast<int>(c.slots); ++n)
            EXPECT_EQ(b.untouched(c.first + n), n >= c.written) << "record " << n;
    }
}

// ---------------------------------------------------------------------------------------------
// Computation

// One op-amp during a run: its group in TabRCompo with every member given a solution slot
// (member r at TabX[r]), the output current at TabX[kNumX], and the host's other arrays.
struct RunBench {
    static constexpr int32_t kOwn = 7;
    static constexpr int32_t kNumX = 15;
    enum Member { kDiff = 1, kPlus = 2, kMinus = 5, kSupply = 11, kNull = 12 };

    RunBench() {
        compos[0].RPtr = address_of(&zone);
        compos[0].RangCompo = 3;
        std::memcpy(compos[0].RTypCompo, L"Aop", 6);
        for (int r = 0; r < 15; ++r) records[r].Indice = static_cast<int16_t>(r);
        std::memset(val_source, 0xEE, sizeof val_source);
    }
    void no_values() {
        for (int r = 0; r < 15; ++r) records[r].Indice = -1;
    }
    void set_text(const std::wstring& t) {
        mes.assign(400, L'#');
        std::copy(t.begin(), t.end(), mes.begin());
        mes[t.size()] = 0;
    }
    std::wstring text() const { return std::wstring(mes.data()); }
    uint8_t cal(Harness& h, uint16_t mode, uint16_t lang = 9) {
        return h.ryx.CalCompo(mode, compos.ref(), records.ref(), lang, h.tablib.ref(), own, TabXMem.ref(),
                              TabSource.ref(), reinterpret_cast<long double*>(val_source), TabX.ref(), num_x,
                              TabPrev.ref(), TabTemp.ref(), 99.0L, TempAmb, DeltaT, kTrueWithGarbage, mes.data(),
                              mes_len, nullptr, &state, nullptr, 7);
    }
    uint8_t opera(Harness& h, TTabCompoOp& op, int32_t garbage = 0) {
        return h.ryx.CalOpera(compos.ref(), records.ref(), TabX.ref(), TabXMem.ref(), 9, h.tablib.ref(), own,
                              garbage, &op, num_x, garbage, garbage, -garbage, DeltaT,
                              garbage ? L"garbage" : nullptr, garbage ? TabTemp.ref() : nullptr,
                              garbage ? TabX.ref() : nullptr, nullptr);
    }
    long double value_source() const { return read_ext(val_source); }

    DelphiArray<AComposant> compos{1};
    TZonePar zone{};
    DelphiArray<RComposant> records{15};
    ExtArray TabX{16}, TabXMem{16}, TabSource{16}, TabPrev{16}, TabTemp{1};
    uint8_t val_source[16];  // ten bytes of value and guard bytes behind them
    int16_t state = -7;
    int32_t own = kOwn, num_x = kNumX;
    long double TempAmb = 25, DeltaT = 0.000001L;
    std::vector<wchar_t> mes = std::vector<wchar_t>(400, L'\0');
    int32_t mes_len = 399;
};

class Computation : public ::testing::Test {
protected:
    void SetUp() override {
        set_control_word(0x037F);
        h.handshake(9);
    }
    Harness h;
};

// Parameters of the equation: zone slots and solution values.
struct EquationCase {
    const char* name;
    double Avol_V_per_mV, Vos_V, Acm, Vsat_V, SR_V_per_us, Vnull_V;
    long double Vd, Va, Vb, null_mem;
    bool inputs_have_values;
    long double prev, DeltaT_s;
    long double expected;
};

void apply(RunBench& b, const EquationCase& c) {
    b.zone.Dpt[kAvol_V_per_mV] = c.Avol_V_per_mV;
    b.zone.Dpt[kVos_V] = c.Vos_V;
    b.zone.Dpt[kAcm] = c.Acm;
    b.zone.Dpt[kVsat_V] = c.Vsat_V;
    b.zone.Dpt[kSR_V_per_us] = c.SR_V_per_us;
    b.zone.Dpt[kVnull_V] = c.Vnull_V;
    b.TabX.set(RunBench::kDiff, c.Vd);
    b.TabX.set(RunBench::kPlus, c.Va);
    b.TabX.set(RunBench::kMinus, c.Vb);
    b.TabX.set(RunBench::kNull, 100);  // the offset null is read from TabXMem only
    b.TabXMem.set(RunBench::kNull, c.null_mem);
    if (!c.inputs_have_values) b.no_values();
    b.DeltaT = c.DeltaT_s;
}

std::vector<EquationCase> equation_cases() {
    const long double us = 0.000001L;
    const long double D = us * 0.5L / 0.000001L;  // 0.5 V/us over 1 us
    const long double big = 1000.0L * 1.0L * 1.1e9L;
    const double tiny = 0.75 * std::ldexp(1.0, -24);  // each below half a unit of `big`, both above
    return {
        {"gain and offset", 200, 0.001, 0, 0, 0, 0, 0.00001L, 0, 0, 0, true, 0, us,
         1000.0L * 200 * 0.00001L + 0.001},
        {"no input values", 200, 0.001, 0.5, 0, 0, 0, 1, 1, 1, 3, false, 0, us, 0.001},
        {"common mode", 0, 0.001, 0.002, 0, 0, 0, 0, 1, 3, 0, true, 0, us, 0.001 + 0.002 * 4.0L / 2},
        {"offset null", 0, 0.001, 0, 0, 0, 15, 0, 0, 0, -14, true, 0, us, 0.001 + (14.0L - 15)},
        {"sums in order", 1, tiny, 0, 0, 0, 0, 1.1e9L, 0, 0, tiny, true, 0, us, (big + tiny) + tiny},
        {"clamped high", 200, 0, 0, 13, 0, 0, 1, 0, 0, 0, true, 0, us, 13},
        {"clamped low", 200, 0, 0, 13, 0, 0, -1, 0, 0, 0, true, 0, us, -13},
        {"no clamp", 200, 0, 0, 0, 0, 0, 1, 0, 0, 0, true, 0, us, 200000},
        {"slew up", 200, 0.001, 0, 0, 0.5, 0, 0.00001L, 0, 0, 0, true, 0, us, D},
        {"slew down", 200, 0.001, 0, 0, 0.5, 0, 0.00001L, 0, 0, 0, true, 3, us, 3 - D},
        {"within the slew", 200, 0.001, 0, 0, 0.5, 0, 0.00001L, 0, 0, 0, true, 1.8L, us,
         1000.0L * 200 * 0.00001L + 0.001},
        {"no time step holds", 200, 0.001, 0, 0, 0.5, 0, 0.00001L, 0, 0, 0, true, 1.25L, 0, 1.25L},
        {"clamp then slew beyond the rail", 200, 0, 0, 13, 0.5, 0, 1, 0, 0, 0, true, 20, us, 20 - D},
    };
}

TEST_F(Computation, EquationIsTheSameForTheStepAndTheDescription) {
    for (const EquationCase& c : equation_cases()) {
        SCOPED_TRACE(c.name);
        RunBench step;
        apply(step, c);
        step.TabPrev.set(RunBench::kNumX, c.prev);
        step.TabX.set(RunBench::kNumX, 1e6L);  // the output current: no previous output for the step
        step.cal(h, 1);
        EXPECT_EQ(step.value_source(), c.expected);

        RunBench opera;
        apply(opera, c);
        opera.TabX.set(RunBench::kNumX, c.prev);
        opera.TabPrev.set(RunBench::kNumX, 1e6L);
        TTabCompoOp op{};
        opera.opera(h, op);
        EXPECT_EQ(op.Er, static_cast<double>(c.expected));
    }
    EXPECT_NEAR(static_cast<double>(equation_cases()[0].expected), 2.001, 1e-12);
    EXPECT_NEAR(static_cast<double>(equation_cases()[8].expected), 0.5, 1e-12);
}

TEST_F(Computation, DescriptionIsASourceBehindOneHundredthOfAnOhm) {
    RunBench b;
    b.zone.Dpt[kVos_V] = 0.25;
    b.no_values();
    std::vector<TTabCompoOp> ops(2);
    std::memset(ops.data(), 0xEE, sizeof(TTabCompoOp) * 2);
    EXPECT_EQ(b.opera(h, ops[0], 0), 0);
    EXPECT_EQ(b.opera(h, ops[1], 0x5A5A5A5A), 0);
    EXPECT_EQ(std::memcmp(&ops[0], &ops[1], sizeof(TTabCompoOp)), 0) << "unread parameters change nothing";
    const TTabCompoOp& op = ops[0];
    EXPECT_EQ(op.R, 0.01);
    EXPECT_EQ(op.Er, 0.25);
    for (double v : {op.C, op.L, op.Ir, op.Ej, op.Ij, op.Fq, op.Beta1, op.Beta2}) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(op.TypeLien, 0);
    EXPECT_EQ(op.Lien1, -1);
    EXPECT_EQ(op.Lien2, -1);
}

TEST_F(Computation, EachOperationCodeHasItsOwnEffects) {
    // The host's state before the call, at NumX, and what each code changes in it.
    struct State {
        long double value_source = 14, xmem = 11, source = 12, prev = 13, temp = 15;
        int16_t cal_state = -7;
        bool operator==(const State& o) const {
            return value_source == o.value_source && xmem == o.xmem && source == o.source && prev == o.prev &&
                   temp == o.temp && cal_state == o.cal_state;
        }
    };
    const long double current_A = 0.02L;
    const long double E = 1000.0L * 200 * 0.00001L + 0.001;  // the equation's value
    struct Case {
        uint16_t code;
        std::function<void(State&)> effect;
    } cases[] = {
        {0, [](State&) {}},
        {1, [&](State& s) { s.value_source = E, s.xmem = current_A, s.source = E; }},
        {2, [&](State& s) { s.value_source = current_A, s.xmem = current_A, s.source = E; }},
        {3, [](State& s) { s.value_source = 0; }},
        {4, [](State& s) { s.value_source = 0; }},
        {5, [&](State& s) {
             s.value_source = E, s.prev = E, s.cal_state = 1;
             s.temp = std::fabs(E * current_A) * 160 + 25;
         }},
        {6, [](State& s) { s.cal_state = 4; }},
        {7, [](State&) {}},
        {65535, [](State&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        RunBench b;
        b.zone.Dpt[kAvol_V_per_mV] = 200;
        b.zone.Dpt[kVos_V] = 0.001;
        b.zone.Dpt[kRth_C_per_W] = 160;  // thermal resistance; every limit 0
        b.TabX.set(RunBench::kDiff, 0.00001L);
        b.TabX.set(RunBench::kNumX, current_A);
        const State before;
        std::memcpy(b.val_source, &before.value_source, 10);
        b.TabXMem.set(RunBench::kNumX, before.xmem);
        b.TabSource.set(RunBench::kNumX, before.source);
        b.TabPrev.set(RunBench::kNumX, before.prev);
        b.TabTemp.set(0, before.temp);
        b.set_text(L"");
        b.DeltaT = 1;  // no slew limit in force anyway
        EXPECT_EQ(b.cal(h, c.code), 0);
        State expected = before;
        c.effect(expected);
        State after;
        after.value_source = b.value_source();
        after.xmem = b.TabXMem.get(RunBench::kNumX);
        after.source = b.TabSource.get(RunBench::kNumX);
        after.prev = b.TabPrev.get(RunBench::kNumX);
        after.temp = b.TabTemp.get(0);
        after.cal_state = b.state;
        EXPECT_TRUE(after == expected);
        EXPECT_EQ(b.val_source[10], 0xEE) << "ValSource takes ten bytes";
        EXPECT_EQ(b.text(), L"");
    }
}

TEST_F(Computation, IndexesOutsideTheirArraysEndWithTheRangeError) {
    struct Case {
        const char* name;
        uint16_t code;
        std::function<void(RunBench&)> breaks;
        uint32_t expected;
    } cases[] = {
        {"own record beyond TabRCompo", 0, [](RunBench& b) { b.own = 15; }, kRangeCheck},
        {"component beyond TabCompo", 0, [](RunBench& b) { b.records[7].AffiCompo = 1; }, kRangeCheck},
        {"no parameter zone", 6, [](RunBench& b) { b.compos[0].RPtr = 0; }, kRangeCheck},
        {"members before the array", 1, [](RunBench& b) { b.own = 3; }, kRangeCheck},
        {"members before the array, code 0", 0, [](RunBench& b) { b.own = 3; }, 0},
        {"member value beyond TabX", 1, [](RunBench& b) { b.records[1].Indice = 16; }, kRangeCheck},
        {"supply value beyond TabX", 5, [](RunBench& b) { b.records[11].Indice = 16; }, kRangeCheck},
        {"NumX beyond TabPrev", 1, [](RunBench& b) { b.num_x = 16; }, kRangeCheck},
        {"component beyond TabTemp", 5, [](RunBench& b) { b.TabTemp.resize(0); }, kRangeCheck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunBench b;
        c.breaks(b);
        EXPECT_EQ(hostkit::catch_seh([&] { b.cal(h, c.code); }), c.expected);
        TTabCompoOp op{};
        if (c.code == 1) {
            EXPECT_EQ(hostkit::catch_seh([&] { b.opera(h, op); }), c.expected) << "CalOpera";
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Rating texts

wchar_t locale_separator() {
    wchar_t sep[8] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, sep, 8);
    return sep[0] ? sep[0] : L'.';
}
// A number as the texts show it, with the user's decimal separator.
std::wstring num(std::wstring n) {
    for (wchar_t& c : n)
        if (c == L'.') c = locale_separator();
    return n;
}

struct RatingCase {
    const char* name;
    std::function<void(RunBench&)> exceed;
    std::wstring english, french;
};

std::vector<RatingCase> rating_cases() {
    return {
        {"power",
         [](RunBench& b) {
             b.zone.Dpt[kPdMax_W] = 0.5, b.zone.Dpt[kVos_V] = 1.5174;
             b.TabX.set(RunBench::kNumX, 1);
         },
         L"AOp Aop3 was destroyed (P) " + num(L"1.52e0") + L";",
         L"L'AOp Aop3 a été détruit (P) " + num(L"1.52e0") + L";"},
        {"temperature",
         [](RunBench& b) {
             b.zone.Dpt[kTMax_C] = 150;
             b.TempAmb = 155;
         },
         L"AOp Aop3 was destroyed (Tp) " + num(L"1.55e2") + L";",
         L"L'AOp Aop3 a été détruit (Tp) " + num(L"1.55e2") + L";"},
        {"temperature shown from its extended value",
         [](RunBench& b) {
             b.zone.Dpt[kTMax_C] = 1;
             b.TempAmb = 1.125L - std::ldexp(1.0L, -63);  // 1.125 once rounded to 64 bits
         },
         L"AOp Aop3 was destroyed (Tp) " + num(L"1.12e0") + L";",
         L"L'AOp Aop3 a été détruit (Tp) " + num(L"1.12e0") + L";"},
        {"output current",
         [](RunBench& b) {
             b.zone.Dpt[kIoMax_A] = 0.025;
             b.TabX.set(RunBench::kNumX, 0.0304L);
         },
         L"AOp Aop3 was destroyed (I) " + num(L"3.04e-2") + L";",
         L"L'AOp Aop3 a été détruit (I) " + num(L"3.04e-2") + L";"},
        {"differential input",
         [](RunBench& b) {
             b.zone.Dpt[kVidMax_V] = 30;
             b.TabX.set(RunBench::kDiff, -31.25L);
         },
         L"AOp Diff. input Aop3 was destroyed (V) " + num(L"-3.13e1") + L";",
         L"L'entrée diff. de l'AOp Aop3 a été détruite (V) " + num(L"-3.13e1") + L";"},
        {"+ input",
         [](RunBench& b) {
             b.zone.Dpt[kViMax_V] = 15;
             b.TabX.set(RunBench::kPlus, 16);
         },
         L"AOp + Input Aop3 was destroyed (V) " + num(L"1.60e1") + L";",
         L"L'entrée + de l'AOp Aop3 a été détruite (V) " + num(L"1.60e1") + L";"},
        {"- input",
         [](RunBench& b) {
             b.zone.Dpt[kViMax_V] = 15;
             b.TabX.set(RunBench::kMinus, -15.5L);
         },
         L"AOp - Input Aop3 was destroyed (V) " + num(L"-1.55e1") + L";",
         L"L'entrée - de l'AOp Aop3 a été détruite (V) " + num(L"-1.55e1") + L";"},
        {"supply",
         [](RunBench& b) {
             b.zone.Dpt[kVsupply_V] = 18;
             b.TabX.set(RunBench::kSupply, 36.5L);
         },
         L"AOp Aop3 have supply voltage faulty " + num(L"3.65e1") + L";",
         L"L'AOp Aop3 a une alimentation incorrect " + num(L"3.65e1") + L";"},
        {"offset null without value", [](RunBench& b) { b.records[RunBench::kNull].Indice = -1; },
         L"AOp Aop3 Offset faulty " + num(L"0.00e0") + L";",
         L"L'AOp Aop3 Offset incorrect " + num(L"0.00e0") + L";"},
    };
}

TEST_F(Computation, EachExceededRatingAppendsItsTextInTheCallsLanguage) {
    for (const RatingCase& c : rating_cases()) {
        for (auto [lang, expected] : {std::pair<uint16_t, std::wstring>{9, c.english}, {12, c.french}}) {
            SCOPED_TRACE(std::string(c.name) + ", language " + std::to_string(lang));
            RunBench b;
            c.exceed(b);
            b.set_text(L"before;");
            b.cal(h, 5, lang);
            EXPECT_EQ(b.text(), L"before;" + expected);
            EXPECT_EQ(b.state, 1);
        }
    }
}

TEST_F(Computation, RatingsAtOrWithinTheirLimitsGiveNoText) {
    struct Case {
        const char* name;
        std::function<void(RunBench&)> set;
    } cases[] = {
        {"power equal to its limit", [](RunBench& b) { b.zone.Dpt[kPdMax_W] = 0.5, b.zone.Dpt[kVos_V] = 0.5, b.TabX.set(15, 1); }},
        {"limit 0 switches the test off", [](RunBench& b) { b.zone.Dpt[kVos_V] = 100, b.TabX.set(15, 1); }},
        {"negative output current", [](RunBench& b) { b.zone.Dpt[kIoMax_A] = 0.025, b.TabX.set(15, -1); }},
        {"negative supply voltage", [](RunBench& b) { b.zone.Dpt[kVsupply_V] = 18, b.TabX.set(RunBench::kSupply, -40); }},
        {"supply equal to both rails", [](RunBench& b) { b.zone.Dpt[kVsupply_V] = 18, b.TabX.set(RunBench::kSupply, 36); }},
        {"input magnitude equal to its limit", [](RunBench& b) { b.zone.Dpt[kViMax_V] = 15, b.TabX.set(RunBench::kPlus, -15); }},
        {"member without value counts as 0 V",
         [](RunBench& b) {
             b.zone.Dpt[kVidMax_V] = 30, b.TabX.set(RunBench::kDiff, 100);
             b.records[RunBench::kDiff].Indice = -1;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunBench b;
        c.set(b);
        b.set_text(L"before;");
        b.cal(h, 5);
        EXPECT_EQ(b.text(), L"before;");
    }
}

TEST_F(Computation, SeveralTextsFollowEachOtherAndAreCutAtTheLimit) {
    RunBench b;
    b.zone.Dpt[kVos_V] = 1.5174;  // P = 1.5174 W with 1 A out
    b.zone.Dpt[kPdMax_W] = 0.5;
    b.zone.Dpt[kRth_C_per_W] = 100;    // 151.74 degC above ambient
    b.zone.Dpt[kTMax_C] = 150;
    b.zone.Dpt[kIoMax_A] = 0.5;
    b.TabX.set(RunBench::kNumX, 1);
    b.records[RunBench::kNull].Indice = -1;
    b.set_text(L"x;");
    b.cal(h, 5);
    const std::wstring one_call = L"AOp Aop3 was destroyed (P) " + num(L"1.52e0") + L";AOp Aop3 was destroyed (Tp) " +
                                  num(L"1.77e2") + L";AOp Aop3 was destroyed (I) " + num(L"1.00e0") +
                                  L";AOp Aop3 Offset faulty " + num(L"0.00e0") + L";";
    EXPECT_EQ(b.text(), L"x;" + one_call);
    b.cal(h, 5);
    EXPECT_EQ(b.text(), L"x;" + one_call + one_call) << "texts of later calls are appended";

    b.set_text(L"x;");
    b.mes_len = 12;
    b.cal(h, 5);
    EXPECT_EQ(b.text(), L"x;AOp Aop3 w");
    EXPECT_EQ(b.mes[13], L'#');
}

TEST_F(Computation, NegativeTextLimitIsTheRangeErrorAtTheFirstText) {
    RunBench b;
    b.mes_len = -1;
    b.set_text(L"x;");
    EXPECT_EQ(hostkit::catch_seh([&] { b.cal(h, 5); }), 0u) << "no text, no error";
    EXPECT_EQ(b.state, 1);

    b.state = -7;
    b.zone.Dpt[kPdMax_W] = 0.5, b.zone.Dpt[kVos_V] = 2;
    b.zone.Dpt[kRth_C_per_W] = 1;
    b.TabX.set(RunBench::kNumX, 1);
    b.TabTemp.set(0, 15);
    EXPECT_EQ(hostkit::catch_seh([&] { b.cal(h, 5); }), kRangeCheck);
    EXPECT_EQ(b.TabPrev.get(RunBench::kNumX), 2) << "stored before the power text";
    EXPECT_EQ(b.TabTemp.get(0), 15) << "the temperature comes after the power text";
    EXPECT_EQ(b.text(), L"x;");
    EXPECT_EQ(b.state, -7);
}

TEST(NumberFormat, ThreeSignificantDigitsFromTheExtendedValue) {
    struct Case {
        long double value;
        wchar_t separator;
        const wchar_t* text;
    } cases[] = {
        {123.45L, L'.', L"1.23e2"},
        {-0.0004567L, L'.', L"-4.57e-4"},
        {0, L'.', L"0.00e0"},
        {-0.0L, L'.', L"0.00e0"},
        {9.996L, L'.', L"1.00e1"},
        {1.5174, L'.', L"1.52e0"},
        {1, L'.', L"1.00e0"},
        {1.125L, L'.', L"1.13e0"},  // halves away from zero
        {-1.125L, L'.', L"-1.13e0"},
        {1.125L - std::ldexp(1.0L, -63), L'.', L"1.12e0"},
        {999.5L, L'.', L"1.00e3"},
        {12345678901234567890.0L, L'.', L"1.23e19"},
        {123.45L, L',', L"1,23e2"},
        {std::numeric_limits<long double>::max(), L'.', L"1.19e4932"},
        {std::numeric_limits<long double>::denorm_min(), L'.', L"3.65e-4951"},
        {INFINITY, L'.', L"INF"},
        {-INFINITY, L'.', L"-INF"},
        {NAN, L'.', L"NAN"},
    };
    for (const Case& c : cases) EXPECT_EQ(ryx::scientific_text(c.value, c.separator), c.text);
}

// ---------------------------------------------------------------------------------------------
// Listing and the whole road of one op-amp

class Listing : public ::testing::Test {
protected:
    void SetUp() override {
        set_control_word(0x037F);
        h.use_database({testkit::typical_model(L"OPA-1"), testkit::typical_model(L"OPB-2")});
        h.handshake(9);
    }
    // The host's variables of one call, prefilled so that what is not written can be told.
    struct Line {
        Line() {
            std::memset(code1, 0xEE, sizeof code1);
            std::memset(code2, 0xEE, sizeof code2);
            std::memset(end, 0xEE, sizeof end);
        }
        std::vector<wchar_t> buf = std::vector<wchar_t>(210, L'#');
        uint8_t code1[16], code2[16], end[4];
        std::wstring text() const { return std::wstring(buf.begin(), std::find(buf.begin(), buf.end() - 1, L'\0')); }
        static bool untouched(const uint8_t* b, size_t n) { return std::all_of(b, b + n, [](uint8_t v) { return v == 0xEE; }); }
        // 80-bit codes take ten bytes, the Boolean one.
        bool writes_fit() const {
            return untouched(code1 + 10, 6) && untouched(code2 + 10, 6) && untouched(end + 1, 3);
        }
    };
    Line line(Harness& hh, int32_t n, uint16_t lang = 9, int32_t len = 200) {
        Line l;
        hh.ryx.PrintCompo(nullptr, l.buf.data(), len, n, lang, hh.tablib.ref(), reinterpret_cast<long double*>(l.code1),
                          reinterpret_cast<long double*>(l.code2), l.end, 0xBEEF);
        return l;
    }
    std::wstring identity_line() {
        uint8_t t[5][256];
        h.ryx.Identity(t[0], 255, t[1], 255, t[2], 255, t[3], 255, t[4], 255);
        auto s = [&](int k) { return std::wstring(t[k] + 1, t[k] + 1 + t[k][0]); };
        return s(4) + L" " + s(1) + L" " + s(2) + L" " + s(3) + L" " + s(0);
    }
    Harness h;
};

TEST_F(Listing, HeadingModelsIdentityAndEnd) {
    const std::wstring expected[] = {L"Components RyxAop: Ampli Op:", L"OPA-1", L"OPB-2", identity_line()};
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        const Line l = line(h, n);
        EXPECT_EQ(l.text(), expected[n]);
        EXPECT_EQ(read_ext(l.code1), n == 0 ? -1.0L : 0.0L);
        EXPECT_EQ(read_ext(l.code2), -1.0L);
        EXPECT_EQ(l.end[0], 0);
        EXPECT_TRUE(l.writes_fit());
    }
    const Line past = line(h, 4);
    EXPECT_EQ(past.end[0], 1);
    EXPECT_TRUE(past.writes_fit());
    EXPECT_EQ(past.text(), std::wstring(209, L'#')) << "no line is written";
    EXPECT_TRUE(Line::untouched(past.code1, 10) && Line::untouched(past.code2, 10)) << "nor the codes";

    EXPECT_EQ(line(h, 0, 7).text(), L"Components RyxAop: Op Amp:");
    EXPECT_EQ(line(h, 1, 9, 1).text(), L"");
    EXPECT_EQ(line(h, 1, 9, 4).text(), L"OPA");
}

TEST_F(Listing, WithoutTheDatabaseOnlyHeadingAndIdentityRemain) {
    Harness no_load(L"quenta-no-LoadDB.dll");
    no_load.handshake(9);
    EXPECT_EQ(line(no_load, 0).text(), L"Components RyxAop: Ampli Op:");
    EXPECT_EQ(line(no_load, 1).text(), identity_line());
    EXPECT_EQ(line(no_load, 2).end[0], 1);
}

TEST_F(Listing, ShortBufferOrNegativeLineIsTheRangeError) {
    EXPECT_EQ(hostkit::catch_seh([&] { line(h, 0, 9, 0); }), kRangeCheck);
    EXPECT_EQ(hostkit::catch_seh([&] { line(h, -1); }), kRangeCheck);
}

TEST_F(Listing, CreatedComponentIsSetUpAndComputed) {
    DelphiArray<AComposant> compos(1);
    TZonePar zone{};
    DelphiArray<double> simul(1);
    simul[0] = 25;
    compos[0].RComposant = kOwnCode;
    compos[0].RNumCompo = 1;  // OPB-2
    compos[0].RangCompo = 1;
    compos[0].RPtr = address_of(&zone);
    ASSERT_EQ(h.ryx.MakeCompo(0, 0, compos.ref(), h.tablib.ref(), simul.ref(), &zone, 9), 1);

    DelphiArray<RComposant> records(15);
    uint16_t ind = 0, rang = 0;
    DelphiArray<double> no_values;
    ASSERT_EQ(h.ryx.InitParCompo(0, 0, &ind, compos.ref(), records.ref(), h.tablib.ref(), &rang, simul.ref(), 9,
                                 no_values.value(), kFalseWithGarbage),
              1);
    EXPECT_EQ(records[7].RNumCompo, 1);

    // The host numbers the members' values; the offset-null terminals are not connected.
    for (int r = 0; r < 15; ++r) records[r].Indice = static_cast<int16_t>(r);
    records[12].Indice = -1;
    ExtArray TabX(16), TabXMem(16), TabSource(16), TabPrev(16), TabTemp(1);
    TabX.set(1, 0.00001L);  // differential input, V
    long double out = 0;
    int16_t state = 0;
    std::vector<wchar_t> mes(200, L'\0');
    auto cal = [&](uint16_t mode) {
        h.ryx.CalCompo(mode, compos.ref(), records.ref(), 9, h.tablib.ref(), 7, TabXMem.ref(), TabSource.ref(), &out,
                       TabX.ref(), 15, TabPrev.ref(), TabTemp.ref(), 0, 25, 0.001L, 0, mes.data(), 199, nullptr,
                       &state, nullptr, 0);
    };
    cal(1);
    EXPECT_NEAR(static_cast<double>(out), 2.001, 1e-12);
    EXPECT_EQ(TabSource.get(15), out);
    cal(5);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(TabPrev.get(15), out);
    EXPECT_EQ(std::wstring(mes.data()), L"AOp Aop1 Offset faulty " + num(L"0.00e0") + L";");
}

}  // namespace
