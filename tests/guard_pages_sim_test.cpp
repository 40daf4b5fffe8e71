// The guard-page sweep of the simulation exports: the set-up, the step computation in every
// operation code, the operation description and the listing, each call made with all of its host
// storage against an inaccessible page (after the storage, then before it), with indexes,
// counters, records and capacities at and beyond the edges. Each call ends with the range error
// or its normal result, changes no byte it may not write, and leaves the lock free.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/guard_sweep_opening.h"

using ryx::RComposant;
using ryx::TTabCompoOp;
using testkit::element_span;
using testkit::GuardedExtArray;
using testkit::read_ext;
using testkit::in_element;
using testkit::kOverflow;

namespace {

// ---------------------------------------------------------------------------------------------
// Set-up

constexpr size_t kRecord = sizeof(RComposant);

// The storage of one set-up: a placed op-amp, the record array filled with host bytes, the two
// counters, the value vector (model 1), and the library table and settings, which are not read.
struct SetupBench {
    SetupBench(Guard side, size_t slots)
        : amps(side), TabRCompo(slots, side), TabLib(1, side), TabSimul(1, side), TVal(1, side), IndRCompo(side),
          NbRang(side) {
        if (slots) std::memset(TabRCompo.bytes(0), testkit::kHostBytes, slots * kRecord);
        TVal[0] = 1;
        compo_var = amps.TabCompo.value();
        records_var = TabRCompo.value();
        lib_var = TabLib.value();
        simul_var = TabSimul.value();
        tval = TVal.value();
    }
    uint8_t init(Harness& h) {
        return h.ryx.InitParCompo(0xFFFFFFFFu, num, IndRCompo.get(), &compo_var, &records_var, &lib_var,
                                  NbRang.get(), &simul_var, 9, tval, use_tval);
    }
    void add_to(Storage& s) {
        s.add("TabCompo", amps.TabCompo);
        s.add("zone", amps.zone);
        s.add("TabRCompo", TabRCompo);
        s.add("TabLib", TabLib);
        s.add("TabSimul", TabSimul);
        s.add("TVal", TVal);
        s.add("IndRCompo", IndRCompo);
        s.add("NbRang", NbRang);
    }
    // What a call that gets to the records may write: the group's fields in the slots that exist,
    // and the rank counter.
    void allow_group(Storage& s, uint16_t first) const {
        for (int n = 0; n < 15; ++n)
            if (first + n < static_cast<int>(TabRCompo.size()))
                s.allow("TabRCompo", in_element<kRecord>(first + n, testkit::group_record_spans(n)));
        s.allow("NbRang", {Span{0, 2}});
    }

    GuardedOpAmps amps;
    GuardedArray<RComposant> TabRCompo;
    GuardedArray<TabLibDll> TabLib;
    GuardedArray<double> TabSimul, TVal;
    Guarded<uint16_t> IndRCompo, NbRang;
    void *compo_var, *records_var, *lib_var, *simul_var, *tval;
    uint16_t num = 0;
    uint32_t use_tval = kTrueWithGarbage;
};

struct SetupCase {
    std::string name;
    size_t slots;
    uint16_t first, rank;
    std::function<void(SetupBench&)> change;
    uint32_t outcome;
    bool reaches_records;  // the call writes records of the group (and the rank counter)
    uint8_t result = 1;    // when it returns
};

std::vector<SetupCase> setup_cases(bool use_tval) {
    auto same = [](SetupBench&) {};
    std::vector<SetupCase> cases = {
        {"as placed", 15, 0, 0, same, kReturned, true},
        {"the last group of the array", 30, 15, 100, same, kReturned, true},
        {"TabCompo empty", 15, 0, 0, [](SetupBench& b) { b.compo_var = nullptr; }, kRangeCheck, false},
        {"TabRCompo empty", 0, 0, 0, [](SetupBench& b) { b.records_var = nullptr; }, kRangeCheck, true},
        {"TabLib and TabSimul empty", 15, 0, 0,
         [](SetupBench& b) {
             b.lib_var = nullptr;
             b.simul_var = nullptr;
         },
         kReturned, true},
        {"no zone", 15, 0, 0, [](SetupBench& b) { b.amps.TabCompo[0].RPtr = 0; }, kRangeCheck, false},
        {"one slot short", 15, 1, 0, same, kRangeCheck, true},
        // The value vector: element 0 is the own record's model number, read only with UseTVal.
        {"TVal empty", 15, 0, 0, [](SetupBench& b) { b.tval = nullptr; }, kReturned, !use_tval,
         static_cast<uint8_t>(use_tval ? 0 : 1)},
    };
    for (uint16_t num : bad_indexes<uint16_t>(1))
        cases.push_back({"NumCompo " + std::to_string(num), 15, 0, 0, [num](SetupBench& b) { b.num = num; },
                         kRangeCheck, false});
    for (uint16_t first : bad_indexes<uint16_t>(15))
        cases.push_back({"IndRCompo " + std::to_string(first), 15, first, 0, same, kRangeCheck, true});
    // Near 65535 the counters themselves overflow: the group needs IndRCompo + 14 and NbRang + 15.
    const size_t all_slots = 65536 + 15;
    for (int first = 65520; first <= 65535; ++first)
        cases.push_back({"IndRCompo " + std::to_string(first) + " of " + std::to_string(all_slots), all_slots,
                         static_cast<uint16_t>(first), 0, same, first + 14 <= 65535 ? kReturned : kOverflow, true});
    for (int rank = 65520; rank <= 65535; ++rank)
        cases.push_back({"NbRang " + std::to_string(rank), 15, 0, static_cast<uint16_t>(rank), same,
                         rank + 15 <= 65535 ? kReturned : kOverflow, true});
    if (use_tval) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (double model : {-1.0, 65534.5, 65535.0, 65535.5, 65536.0, nan}) {
            const bool fits = model == 65534.5 || model == 65535.0;  // 65534.5 rounds to the even 65534
            cases.push_back({"TVal[0] " + std::to_string(model), 15, 0, 0, [model](SetupBench& b) { b.TVal[0] = model; },
                             fits ? kReturned : kRangeCheck, true});
        }
    }
    return cases;
}

TEST_P(GuardSweep, SetUpWritesOnlyTheGroupAndTheCounters) {
    for (uint32_t use_tval : {kTrueWithGarbage, kFalseWithGarbage}) {
        for (const SetupCase& c : setup_cases(use_tval & 1)) {
            SCOPED_TRACE(c.name + (use_tval & 1 ? ", UseTVal" : ", values of the component"));
            SetupBench b(side(), c.slots);
            b.use_tval = use_tval;
            *b.IndRCompo = c.first;
            *b.NbRang = c.rank;
            c.change(b);
            Storage storage;
            b.add_to(storage);
            if (c.reaches_records) b.allow_group(storage, c.first);
            const bool complete = c.outcome == kReturned && c.result == 1;
            if (complete) storage.allow("IndRCompo", {Span{0, 2}});
            uint8_t result = 0xEE;
            sweep(storage, c.outcome, [&] { result = b.init(h); });
            if (c.outcome == kReturned) {
                EXPECT_EQ(result, c.result);
            }
            if (complete) {
                EXPECT_EQ(*b.IndRCompo, c.first + 14);
                EXPECT_EQ(*b.NbRang, c.rank + 15);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Step computation and operation description

// What a call reads or writes, so that a case that breaks one of them fails exactly in the
// calls that use it.
enum Use : unsigned {
    kFrame = 1,      // the own record, its component and the component's zone: every call
    kEquation = 2,   // the four input members' values (TabX, TabXMem at their Indice)
    kPrevious = 4,   // TabPrev[NumX], the previous output of the step
    kCurrent = 8,    // TabX[NumX], the output current (CalOpera: the previous output)
    kKeep = 16,      // TabXMem[NumX] and TabSource[NumX], written by codes 1 and 2
    kRatings = 32,   // TabTemp[A], the supply member's value and the message buffer, code 5
};

unsigned uses_of_code(uint16_t code) {
    switch (code) {
        case 1:
        case 2: return kFrame | kEquation | kPrevious | kCurrent | kKeep;
        case 5: return kFrame | kEquation | kPrevious | kCurrent | kRatings;
        default: return kFrame;
    }
}
constexpr unsigned kOperaUses = kFrame | kEquation | kCurrent;

// One op-amp during a run, in guarded storage. The record array holds exactly the members that
// the computation reads, 1 to 12 of the group, so that the first and the last of them touch the
// inaccessible page; member m lies at m - 1 and has its value at TabX[m]. NumX is the last value
// of each array of values.
struct RunBench {
    static constexpr int32_t kOwn = 6;
    static constexpr int32_t kValues = 16;

    explicit RunBench(Guard side, int32_t mes_len = 40)
        : amps(side), TabRCompo(12, side), TabX(kValues, side), TabXMem(kValues, side), TabSource(kValues, side),
          TabPrev(kValues, side), TabTemp(1, side), TabLib(1, side), arrays(1, side), settings(1, side),
          unread_ext(1, side), ValSource(10, side), CalState(2, side), MesText(mes_len < 0 ? 0 : mes_len + 1, side),
          unread_text(0, side), CompoOp(side), mes_len(mes_len) {
        std::memset(TabRCompo.bytes(0), testkit::kHostBytes, 12 * sizeof(RComposant));
        for (int r = 0; r < 12; ++r) {
            TabRCompo[r].AffiCompo = 0;
            TabRCompo[r].Indice = static_cast<int16_t>(r + 1);
        }
        if (mes_len >= 0) MesText.set(L"");
        std::memset(ValSource.data(), 0xEE, 10);
        std::memset(CompoOp.bytes(), 0xEE, sizeof(TTabCompoOp));
        vars = {amps.TabCompo.value(), TabRCompo.value(), TabX.value(), TabXMem.value(), TabSource.value(),
                TabPrev.value(), TabTemp.value(), TabLib.value(), arrays.value(), settings.value(),
                unread_ext.value()};
    }
    RComposant& member(int m) { return TabRCompo[m - 1]; }
    // Every rating exceeded at once: eight texts for the message buffer.
    void exceed_every_rating() {
        for (int m : {1, 2, 5, 11}) TabX.set(m, 100);
        TabX.set(num_x, 1);
        member(12).Indice = -1;
    }

    uint8_t cal(Harness& h, uint16_t code) {
        return h.ryx.CalCompo(code, &vars.compo, &vars.records, 9, &vars.lib, own, &vars.xmem, &vars.source,
                              reinterpret_cast<long double*>(ValSource.data()), &vars.x, num_x, &vars.prev,
                              &vars.temp, 99.0L, 25.0L, 0.000001L, kTrueWithGarbage, MesText.data(), mes_len,
                              &vars.arrays, reinterpret_cast<int16_t*>(CalState.data()), &vars.settings, 65535);
    }
    uint8_t opera(Harness& h) {
        return h.ryx.CalOpera(&vars.compo, &vars.records, &vars.x, &vars.xmem, 9, &vars.lib, own, -1, CompoOp.get(),
                              num_x, -1, 99.0L, 99.0L, 0.000001L, unread_text.data(), &vars.settings,
                              &vars.unread_ext, &vars.unread_ext);
    }
    void add_to(Storage& s) {
        s.add("TabCompo", amps.TabCompo);
        s.add("zone", amps.zone);
        s.add("TabRCompo", TabRCompo);
        s.add("TabX", TabX);
        s.add("TabXMem", TabXMem);
        s.add("TabSource", TabSource);
        s.add("TabPrev", TabPrev);
        s.add("TabTemp", TabTemp);
        s.add("TabLib", TabLib);
        s.add("arrays (not read)", arrays);
        s.add("settings (not read)", settings);
        s.add("values (not read)", unread_ext);
        s.add("ValSource", ValSource);
        s.add("CalState", CalState);
        s.add("MesText", MesText);
        s.add("text (not read)", unread_text);
        s.add("CompoOp", CompoOp);
    }
    bool value_slot(int32_t i) const { return i >= 0 && i < kValues; }
    // What operation `code` may write when the call gets past its frame.
    void allow_code(Storage& s, uint16_t code) const {
        const std::vector<Span> at_num_x =
            value_slot(num_x) ? std::vector<Span>{element_span<10>(num_x)} : std::vector<Span>{};
        if (code >= 1 && code <= 5) s.allow("ValSource", {Span{0, 10}});
        if (code == 1 || code == 2) {
            s.allow("TabXMem", at_num_x);
            s.allow("TabSource", at_num_x);
        }
        if (code == 5) {
            s.allow("TabPrev", at_num_x);
            s.allow("TabTemp", {element_span<10>(0)});
            s.allow("MesText", {chars_span(MesText.chars())});
        }
        if (code == 5 || code == 6) s.allow("CalState", {Span{0, 2}});
    }

    GuardedOpAmps amps;
    GuardedArray<RComposant> TabRCompo;
    GuardedExtArray TabX, TabXMem, TabSource, TabPrev, TabTemp;
    GuardedArray<TabLibDll> TabLib;
    GuardedArray<uint32_t> arrays;  // CalCompo's array of arrays, not read
    GuardedArray<double> settings;  // not read
    GuardedExtArray unread_ext;     // CalOpera's two arrays of values, not read
    GuardedBlock ValSource, CalState;
    GuardedText MesText, unread_text;
    Guarded<TTabCompoOp> CompoOp;
    struct {
        void *compo, *records, *x, *xmem, *source, *prev, *temp, *lib, *arrays, *settings, *unread_ext;
    } vars;
    int32_t own = kOwn, num_x = kValues - 1, mes_len;
};

struct RunCase {
    std::string name;
    std::function<void(RunBench&)> change;
    unsigned breaks;  // what the case puts out of range
    int32_t mes_len = 40;
};

std::vector<RunCase> run_cases() {
    std::vector<RunCase> cases = {
        {"as built", [](RunBench&) {}, 0},
        {"no zone", [](RunBench& b) { b.amps.TabCompo[0].RPtr = 0; }, kFrame},
        {"TabCompo empty", [](RunBench& b) { b.vars.compo = nullptr; }, kFrame},
        {"TabRCompo empty", [](RunBench& b) { b.vars.records = nullptr; }, kFrame},
        {"TabX empty", [](RunBench& b) { b.vars.x = nullptr; }, kEquation | kCurrent},
        {"TabXMem empty", [](RunBench& b) { b.vars.xmem = nullptr; }, kEquation | kKeep},
        {"TabSource empty", [](RunBench& b) { b.vars.source = nullptr; }, kKeep},
        {"TabPrev empty", [](RunBench& b) { b.vars.prev = nullptr; }, kPrevious},
        {"TabTemp empty", [](RunBench& b) { b.vars.temp = nullptr; }, kRatings},
        {"arrays that are not read empty",
         [](RunBench& b) { b.vars.lib = b.vars.arrays = b.vars.settings = b.vars.unread_ext = nullptr; }, 0},
    };
    for (int32_t own : bad_indexes<int32_t>(12))
        cases.push_back({"NumRCompo " + std::to_string(own), [own](RunBench& b) { b.own = own; }, kFrame});
    // The own record inside the array, but members of its group outside it.
    for (int32_t own : {0, 5, 7, 11})
        cases.push_back({"NumRCompo " + std::to_string(own) + ", members outside", [own](RunBench& b) { b.own = own; },
                         kEquation});
    for (int32_t a : bad_indexes<int32_t>(1))
        cases.push_back({"AffiCompo " + std::to_string(a), [a](RunBench& b) { b.member(7).AffiCompo = a; }, kFrame});
    for (int32_t x : bad_indexes<int32_t>(RunBench::kValues))
        cases.push_back({"NumX " + std::to_string(x), [x](RunBench& b) { b.num_x = x; }, kPrevious | kCurrent | kKeep});
    // A negative Indice means "no value"; one at or beyond the arrays is out of range.
    const struct {
        int member;
        const char* role;
        unsigned reader;
    } members[] = {{1, "differential input", kEquation},
                   {2, "first common mode", kEquation},
                   {5, "second common mode", kEquation},
                   {11, "supply", kRatings},
                   {12, "offset null", kEquation}};
    for (const auto& m : members)
        for (int16_t indice : bad_indexes<int16_t>(RunBench::kValues))
            cases.push_back({std::string("Indice of the ") + m.role + " " + std::to_string(indice),
                             [m, indice](RunBench& b) { b.member(m.member).Indice = indice; },
                             indice < 0 ? 0u : m.reader});
    // The offset text (or every text) for message buffers at the edge of their limit.
    for (int32_t len : {-1, 0, 1, 2}) {
        for (bool full : {false, true}) {
            cases.push_back({"MesLen " + std::to_string(len) + (full ? ", buffer full" : ", offset text"),
                             [full](RunBench& b) {
                                 b.member(12).Indice = -1;
                                 if (full && b.mes_len >= 0) b.MesText.set(std::wstring(b.mes_len, L'#'));
                             },
                             len < 0 ? unsigned{kRatings} : 0u, len});
        }
        cases.push_back({"MesLen " + std::to_string(len) + ", every rating exceeded",
                         [](RunBench& b) { b.exceed_every_rating(); }, len < 0 ? unsigned{kRatings} : 0u, len});
    }
    cases.push_back({"MesLen 40, every rating exceeded", [](RunBench& b) { b.exceed_every_rating(); }, 0, 40});
    return cases;
}

TEST_P(GuardSweep, StepAndDescriptionWriteOnlyWhatTheirCodeGives) {
    const uint16_t codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 65535};
    for (const RunCase& c : run_cases()) {
        RunBench b(side(), c.mes_len);
        c.change(b);
        for (uint16_t code : codes) {
            SCOPED_TRACE(c.name + ", CalCompo code " + std::to_string(code));
            Storage storage;
            b.add_to(storage);
            if (!(c.breaks & kFrame)) b.allow_code(storage, code);
            const std::wstring text_before = b.MesText.text();
            uint8_t result = 0xEE;
            sweep(storage, c.breaks & uses_of_code(code) ? kRangeCheck : kReturned, [&] { result = b.cal(h, code); });
            if (c.breaks & uses_of_code(code)) continue;
            EXPECT_EQ(result, 0);
            const int16_t state = *reinterpret_cast<const int16_t*>(b.CalState.data());
            if (code == 5) {
                EXPECT_EQ(state, 1);
            }
            if (code == 6) {
                EXPECT_EQ(state, 4);
            }
            if (c.mes_len >= 0) {
                const std::wstring text = b.MesText.text();
                EXPECT_LE(text.size(), static_cast<size_t>(c.mes_len));
                EXPECT_EQ(text.compare(0, text_before.size(), text_before), 0) << "texts are appended";
            }
        }
        SCOPED_TRACE(c.name + ", CalOpera");
        Storage storage;
        b.add_to(storage);
        if (!(c.breaks & kFrame)) storage.allow("CompoOp", testkit::description_spans());
        const bool fails = (c.breaks & kOperaUses) != 0;
        sweep(storage, fails ? kRangeCheck : kReturned, [&] { b.opera(h); });
        if (!fails) {
            EXPECT_EQ(b.CompoOp->R, 0.01);
            EXPECT_EQ(b.CompoOp->Lien2, -1);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Listing

TEST_P(GuardSweep, ListingLineStaysWithinItsCapacity) {
    // The four lines of a database of two models, from plain calls.
    std::vector<std::wstring> lines;
    for (int32_t n = 0; n < 4; ++n) {
        std::vector<wchar_t> text(200, L'#');
        long double code1 = 7, code2 = 7;
        uint8_t end = 7;
        h.ryx.PrintCompo(nullptr, text.data(), 200, n, 9, nullptr, &code1, &code2, &end, 0);
        ASSERT_EQ(end, 0);
        lines.emplace_back(text.data());
    }
    ASSERT_EQ(lines[0], L"Components RyxAop: Ampli Op:");
    const int32_t N = 3;  // the identity line

    std::vector<int32_t> numbers = {0, 1, N};
    for (int32_t n : bad_indexes<int32_t>(N + 1)) numbers.push_back(n);
    for (int32_t line : numbers) {
        for (int32_t capacity : {-1, 0, 1, 2, 200, 65535}) {
            for (bool arrays : {true, false}) {
                SCOPED_TRACE("LineNum " + std::to_string(line) + ", LineLen " + std::to_string(capacity));
                GuardedText text(capacity > 0 ? capacity : 0, side());
                GuardedBlock code1(10, side()), code2(10, side()), end(1, side());
                for (GuardedBlock* b : {&code1, &code2, &end}) std::memset(b->data(), 0xEE, b->size());
                GuardedArray<double> values(1, side());
                GuardedArray<TabLibDll> tablib(1, side());
                void* values_var = arrays ? values.value() : nullptr;
                void* lib_var = arrays ? tablib.value() : nullptr;
                Storage storage;
                storage.add("LineText", text);
                storage.add("LineCode1", code1);
                storage.add("LineCode2", code2);
                storage.add("EndList", end);
                storage.add("values (not read)", values);
                storage.add("TabLib", tablib);
                const bool past_end = line > N;
                const bool copies = !past_end && line >= 0 && capacity >= 1;
                if (past_end) storage.allow("EndList", {Span{0, 1}});
                if (copies) {
                    storage.allow("LineText", {chars_span(std::min<size_t>(capacity, lines[line].size() + 1))});
                    storage.allow("LineCode1", {Span{0, 10}});
                    storage.allow("LineCode2", {Span{0, 10}});
                    storage.allow("EndList", {Span{0, 1}});
                }
                sweep(storage, past_end || copies ? kReturned : kRangeCheck, [&] {
                    h.ryx.PrintCompo(&values_var, text.data(), capacity, line, 9, &lib_var, reinterpret_cast<long double*>(code1.data()),
                                     reinterpret_cast<long double*>(code2.data()),
                                     end.data(), 65535);
                });
                if (past_end) {
                    EXPECT_EQ(end.data()[0], 1);
                }
                if (copies) {
                    EXPECT_EQ(text.text(), lines[line].substr(0, capacity - 1));
                    EXPECT_EQ(read_ext(code1.data()), line == 0 ? -1.0L : 0.0L);
                    EXPECT_EQ(read_ext(code2.data()), -1.0L);
                    EXPECT_EQ(end.data()[0], 0);
                }
            }
        }
    }
}

}  // namespace
