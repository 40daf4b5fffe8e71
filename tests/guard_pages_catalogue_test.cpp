// The guard-page sweep of the handshake, catalogue and editing exports: every call made with all
// of its host storage against an inaccessible page (after the storage, then before it), with the
// indexes, capacities and empty arrays at and beyond the edges. Each call ends with the range
// error or its normal result, changes no byte it may not write, and leaves the lock free.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/guard_sweep_opening.h"

using hostkit::Arr;
using ryx::AComposant;
using ryx::TZonePar;

namespace {

// ---------------------------------------------------------------------------------------------
// Exports without arrays

TEST_P(GuardSweep, IdentityWritesEachTextWithinItsLimit) {
    std::string full[5] = {"Composant Ampli Op", "Kto", "V16.0", "", "RyxAop"};
    {
        // The web address is the library's own choice: taken from a plain call first.
        uint8_t plain[5][256] = {};
        h.ryx.Identity(plain[0], 255, plain[1], 255, plain[2], 255, plain[3], 255, plain[4], 255);
        full[3].assign(reinterpret_cast<const char*>(plain[3] + 1), plain[3][0]);
        ASSERT_FALSE(full[3].empty());
    }
    for (int32_t limit : {-1, 0, 1, 2, 255, 256, 65535}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        const size_t max = static_cast<uint8_t>(limit);  // only the low eight bits count
        std::vector<std::unique_ptr<GuardedBlock>> texts;
        Storage storage;
        for (int k = 0; k < 5; ++k) {
            texts.emplace_back(new GuardedBlock(1 + max, side()));
            std::memset(texts[k]->data(), 0xEE, texts[k]->size());
            storage.add("text " + std::to_string(k + 1), *texts[k], {Span{0, 1 + std::min(full[k].size(), max)}});
        }
        auto t = [&](int k) { return texts[k]->data(); };
        sweep(storage, kReturned, [&] { h.ryx.Identity(t(0), limit, t(1), limit, t(2), limit, t(3), limit, t(4), limit); });
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(t(k) + 1), t(k)[0]), full[k].substr(0, max))
                << "text " << k + 1;
    }
}

TEST_P(GuardSweep, ExportsWithoutArraysTouchOnlyWhatTheyHandBack) {
    {
        Storage nothing;
        uint16_t type = 0;
        sweep(nothing, kReturned, [&] { type = h.ryx.GetTypOp(); });
        EXPECT_EQ(type, 2);
    }
    // GetValCompo reads neither its buffer nor its numbers: a buffer of no characters or none at all.
    for (int chars : {-1, 0, 1, 2}) {
        for (int32_t n : {-1, 0, 1, 2, 65535}) {
            SCOPED_TRACE("GetValCompo, buffer " + std::to_string(chars) + ", numbers " + std::to_string(n));
            GuardedText buffer(chars < 0 ? 0 : chars, side());
            Storage storage;
            storage.add("text", buffer);
            sweep(storage, kReturned, [&] { h.ryx.GetValCompo(chars < 0 ? nullptr : buffer.data(), n, n, 9); });
        }
    }
    {
        SCOPED_TRACE("PointCompo");
        Guarded<AComposant> compo(side());
        std::memset(compo.bytes(), testkit::kHostBytes, sizeof(AComposant));
        Storage storage;
        storage.add("Compo", compo, testkit::symbol_spans());
        sweep(storage, kReturned, [&] { h.ryx.PointCompo(compo.get()); });
        EXPECT_EQ(compo->BX, 32);
        EXPECT_EQ(compo->RNbBorn, 7);
    }
    for (int32_t first : {-1, 0, 65535}) {
        SCOPED_TRACE("ImagCompo and SupImage, first parameter " + std::to_string(first));
        Guarded<uint32_t> handle(side());
        *handle = 0xCAFE;
        Storage storage;
        storage.add("HImage", handle, {Span{0, 4}});
        sweep(storage, kReturned, [&] { h.ryx.ImagCompo(first, handle.get(), static_cast<uint16_t>(first)); });
        EXPECT_NE(*handle, 0u);
        sweep(storage, kReturned, [&] { h.ryx.SupImage(handle.get()); });
        EXPECT_EQ(*handle, 0u);
        sweep(storage, kReturned, [&] { h.ryx.SupImage(handle.get()); });
        EXPECT_EQ(*handle, 0u);
    }
    // The two fixed numbers, with null references and with guarded ones.
    Guarded<AComposant> compo(side());
    GuardedArray<TabLibDll> tablib(1, side());
    GuardedArray<double> simul(1, side());
    for (bool null_refs : {true, false}) {
        SCOPED_TRACE(null_refs ? "AreaCompo and RInCompo, null references" : "AreaCompo and RInCompo, guarded");
        Storage storage;
        storage.add("Compo", compo);
        storage.add("TabLib", tablib);
        storage.add("TabSimul", simul);
        AComposant* c = null_refs ? nullptr : compo.get();
        Arr lib = null_refs ? nullptr : tablib.ref();
        Arr sim = null_refs ? nullptr : simul.ref();
        int32_t area = 0, texts = 0;
        sweep(storage, kReturned, [&] { area = h.ryx.AreaCompo(0xFFFFFFFFu, c, lib, sim); });
        sweep(storage, kReturned, [&] { texts = h.ryx.RInCompo(0xFFFFFFFFu, c, lib, sim); });
        EXPECT_EQ(area, 408);
        EXPECT_EQ(texts, 20);
    }
}

// ---------------------------------------------------------------------------------------------
// Handshake and catalogue text

TEST_P(GuardSweep, HandshakeReadsTheLibraryTableWithinItsCount) {
    const uint32_t vardilo = hostkit::handle_of(h.vardilo), quenta = hostkit::handle_of(h.quenta);
    const struct {
        const char* name;
        std::vector<hostkit::LibEntry> entries;
    } cases[] = {
        {"empty table", {}},
        {"both companions, no closing entry", {{L"vardilo.dll", vardilo}, {L"quenta.dll", quenta}}},
        {"a closing entry first", {{L"", 0}, {L"quenta.dll", quenta}}},
        {"a name of 17 characters, then the companions",
         {{L"abcdefghijklmnopq", 1}, {L"VARDILO.DLL", vardilo}, {L"Quenta.Dll", quenta}}},
        {"the last entry named with 17 characters", {{L"quenta.dll", quenta}, {L"vardilo.dll.extra", 2}}},
        // 65535 entries in use, none of them a companion: every one is read, none beyond.
        {"65535 entries, none closing", std::vector<hostkit::LibEntry>(65535, hostkit::LibEntry{L"other.dll", 1})},
    };
    for (const auto& c : cases) {
        for (bool fifth_guarded : {false, true}) {
            SCOPED_TRACE(c.name);
            GuardedArray<TabLibDll> table(c.entries.size(), side());
            for (size_t k = 0; k < c.entries.size(); ++k) {
                for (size_t ch = 0; ch < 17 && ch < c.entries[k].name.size(); ++ch) table[k].Name[ch] = c.entries[k].name[ch];
                table[k].Handle = c.entries[k].handle;
            }
            GuardedText fifth(0, side());
            Storage storage;
            storage.add("TabLib", table);
            sweep(storage, kReturned, [&] {
                h.ryx.PElectro(0x1234, h.window.handle(), 9, table.ref(), fifth_guarded ? fifth.data() : nullptr);
            });
            h.handshake(9);
        }
    }
}

TEST_P(GuardSweep, CatalogueTextStaysWithinItsCapacity) {
    const std::wstring full = L"PAmpli Op;IX1;ITL081;";
    const int32_t n = static_cast<int32_t>(full.size());
    for (int32_t capacity : {-1, 0, 1, 2, n - 1, n, n + 1, 65535}) {
        SCOPED_TRACE("ListLen " + std::to_string(capacity));
        GuardedText list(capacity > 0 ? capacity : 0, side());
        Storage storage;
        storage.add("ListText", list);
        if (capacity > 0) storage.allow("ListText", {chars_span(std::min(capacity - 1, n) + 1)});
        sweep(storage, capacity < 1 ? kRangeCheck : kReturned, [&] { h.ryx.GetCompo(list.data(), capacity, 9, 65535); });
        if (capacity > 0) { EXPECT_EQ(list.text(), full.substr(0, capacity - 1)); }
        EXPECT_FALSE(h.db_open());
    }
}

// ---------------------------------------------------------------------------------------------
// Creation and model change

enum class Edit { Make, Change, Open, NumChg };
const char* edit_name(Edit e) {
    switch (e) {
        case Edit::Make: return "MakeCompo";
        case Edit::Change: return "ChangeCompo";
        case Edit::Open: return "OpenCompo";
        case Edit::NumChg: return "NumChgCompo";
    }
    return "";
}

// The storage of one creation or model change: two placed components, the zone of both, the
// library table and the settings (25 degC); the host's variables can be emptied one by one.
struct EditBench {
    explicit EditBench(Guard side) : amps(side, 2), TabLib(1, side), TabSimul(1, side) {
        TabSimul[0] = 25;
        compo_var = amps.TabCompo.value();
        lib_var = TabLib.value();
        simul_var = TabSimul.value();
        zone = amps.zone.get();
    }
    uint8_t call(Harness& h, Edit how) {
        switch (how) {
            case Edit::Make: return h.ryx.MakeCompo(0xFFFFFFFFu, num, &compo_var, &lib_var, &simul_var, zone, 9);
            case Edit::Change: return h.ryx.ChangeCompo(0xFFFFFFFFu, num, 65535, &compo_var, &lib_var, &simul_var, 9);
            case Edit::Open: return h.ryx.OpenCompo(0xFFFFFFFFu, num, &compo_var, &lib_var, &simul_var, 9);
            case Edit::NumChg:
                return h.ryx.NumChgCompo(0xFFFFFFFFu, num, 65535, &compo_var, &lib_var, &simul_var, kTrueWithGarbage,
                                         -1, 65535);
        }
        return 0xFF;
    }
    void add_to(Storage& s) {
        s.add("TabCompo", amps.TabCompo);
        s.add("zone", amps.zone);
        s.add("TabLib", TabLib);
        s.add("TabSimul", TabSimul);
    }

    GuardedOpAmps amps;
    GuardedArray<TabLibDll> TabLib;
    GuardedArray<double> TabSimul;
    void *compo_var, *lib_var, *simul_var;
    TZonePar* zone;
    uint16_t num = 1;
};

// How far a call gets: nothing written, the record written before the database is read (MakeCompo
// the symbol and the type name, the others the type name), or everything including the zone.
enum class Reach { Nothing, Record, Zone };

TEST_P(GuardSweep, CreationAndModelChangeWriteOnlyTheRecordAndTheZone) {
    struct Case {
        std::string name;
        std::function<void(EditBench&)> change;
        uint32_t outcome;
        Reach reach;
    };
    std::vector<Case> cases = {
        {"the last component", [](EditBench&) {}, kReturned, Reach::Zone},
        {"the first component", [](EditBench& b) { b.num = 0; }, kReturned, Reach::Zone},
        {"TabCompo empty", [](EditBench& b) { b.compo_var = nullptr; }, kRangeCheck, Reach::Nothing},
        {"TabLib empty", [](EditBench& b) { b.lib_var = nullptr; }, kReturned, Reach::Zone},
        {"TabSimul empty", [](EditBench& b) { b.simul_var = nullptr; }, kRangeCheck, Reach::Record},
        {"no zone",
         [](EditBench& b) {
             b.zone = nullptr;
             b.amps.TabCompo[1].RPtr = 0;
         },
         kRangeCheck, Reach::Record},
        {"model 65535, beyond the database", [](EditBench& b) { b.amps.TabCompo[1].RNumCompo = 65535; }, kReturned,
         Reach::Zone},
    };
    for (uint16_t num : bad_indexes<uint16_t>(2))
        cases.push_back({"NumCompo " + std::to_string(num), [num](EditBench& b) { b.num = num; }, kRangeCheck,
                         Reach::Nothing});

    for (Edit how : {Edit::Make, Edit::Change, Edit::Open, Edit::NumChg}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(edit_name(how)) + ", " + c.name);
            EditBench b(side());
            c.change(b);
            Storage storage;
            b.add_to(storage);
            const size_t at = 8 + b.num * sizeof(AComposant);  // the component in the image of TabCompo
            if (c.reach != Reach::Nothing) {
                storage.allow("TabCompo", testkit::type_name_spans(at));
                if (how == Edit::Make) storage.allow("TabCompo", testkit::symbol_spans(at));
            }
            if (c.reach == Reach::Zone) storage.allow("zone", testkit::zone_fill_spans());
            uint8_t result = 0xEE;
            sweep(storage, c.outcome, [&] { result = b.call(h, how); });
            if (c.outcome == kReturned) { EXPECT_EQ(result, how == Edit::Make ? 1 : 0); }
            EXPECT_FALSE(h.db_open());
        }
    }
}

TEST_P(GuardSweep, ModelBitmapWritesOnlyTheHandleAndTheSymbolOnRequest) {
    for (uint16_t model : {0, 1, 2, 65535}) {
        for (uint32_t with_symbol : {kTrueWithGarbage, kFalseWithGarbage}) {
            SCOPED_TRACE("model " + std::to_string(model) + (with_symbol & 1 ? ", with the symbol" : ""));
            Guarded<uint32_t> handle(side());
            *handle = 0xCAFE;
            Guarded<AComposant> compo(side());
            std::memset(compo.bytes(), testkit::kHostBytes, sizeof(AComposant));
            compo->RNumCompo = model;
            Storage storage;
            storage.add("HImage", handle, {Span{0, 4}});
            storage.add("Compo", compo, with_symbol & 1 ? testkit::symbol_spans() : std::vector<Span>{});
            sweep(storage, kReturned, [&] { h.ryx.DonneCompo(handle.get(), compo.get(), with_symbol); });
            EXPECT_EQ(*handle != 0, model < 2) << "models 0 and 1 are in the database";
            h.ryx.SupImage(handle.get());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Value text and information text

TEST_P(GuardSweep, ValueTextIsReadAndRewrittenWithinItsLimitAndItsNull) {
    GuardedArray<AComposant> compos(1, side());
    for (const std::wstring text : {L"", L";", L"abc", L"a;b;", L"ab;c;", L"10;20;30"}) {
        const int32_t n = static_cast<int32_t>(text.size());
        for (int32_t limit : {-1, 0, 1, 2, n - 1, n, n + 1, 65535}) {
            for (bool no_components : {false, true}) {
                SCOPED_TRACE("\"" + std::string(text.begin(), text.end()) + "\", ValLen " + std::to_string(limit));
                // The text and its null fill the buffer: nothing beyond the null may be read.
                GuardedText value(text.size() + 1, side());
                value.set(text);
                Storage storage;
                storage.add("ValText", value);
                storage.add("TabCompo", compos);
                if (limit > 0) storage.allow("ValText", {chars_span(std::min(limit, n) + 1)});
                void* var = no_components ? nullptr : compos.value();
                sweep(storage, kReturned, [&] { h.ryx.CtlValCompo(value.data(), limit, -1, 9, &var, 65535, 65535); });
                EXPECT_EQ(text.compare(0, value.text().size(), value.text()), 0) << "a prefix of the text";
            }
        }
    }
}

TEST_P(GuardSweep, InformationTextStaysWithinItsCapacity) {
    std::wstring full;
    {
        EditBench plain(side());
        std::vector<wchar_t> text(200, L'#');
        h.ryx.InfoCompo(0, plain.num, 0, &plain.compo_var, &plain.lib_var, &plain.simul_var, text.data(), 200, 9);
        full = text.data();
        ASSERT_EQ(full.substr(0, 8), L"X1; Fc=5");
    }
    struct Case {
        std::string name;
        int32_t capacity;
        std::function<void(EditBench&)> change;
        uint32_t outcome;
    };
    const int32_t n = static_cast<int32_t>(full.size());
    std::vector<Case> cases = {
        {"TabCompo empty", 200, [](EditBench& b) { b.compo_var = nullptr; }, kRangeCheck},
        {"TabLib and TabSimul empty", 200,
         [](EditBench& b) {
             b.lib_var = nullptr;
             b.simul_var = nullptr;
         },
         kReturned},
    };
    for (uint16_t num : bad_indexes<uint16_t>(2))
        cases.push_back({"NumCompo " + std::to_string(num), 200, [num](EditBench& b) { b.num = num; }, kRangeCheck});
    for (int32_t capacity : {-1, 0, 1, 2, n - 1, n, n + 1, n + 2, 65535})
        cases.push_back({"capacity " + std::to_string(capacity), capacity, [](EditBench&) {},
                         capacity < 1 ? kRangeCheck : kReturned});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditBench b(side());
        c.change(b);
        GuardedText info(c.capacity > 0 ? c.capacity : 0, side());
        Storage storage;
        b.add_to(storage);
        storage.add("InfoText", info);
        if (c.outcome == kReturned) storage.allow("InfoText", {chars_span(std::min(c.capacity, n + 1))});
        sweep(storage, c.outcome, [&] {
            h.ryx.InfoCompo(0xFFFFFFFFu, b.num, 65535, &b.compo_var, &b.lib_var, &b.simul_var, info.data(), c.capacity, 9);
        });
        if (c.outcome == kReturned) { EXPECT_EQ(info.text(), full.substr(0, c.capacity - 1)); }
    }
    // A record beyond the database: no name, no numbers; the text is still closed within the buffer.
    EditBench b(side());
    b.amps.TabCompo[1].RNumCompo = 65535;
    GuardedText info(40, side());
    Storage storage;
    b.add_to(storage);
    storage.add("InfoText", info, {chars_span(40)});
    sweep(storage, kReturned, [&] {
        h.ryx.InfoCompo(0, b.num, 0, &b.compo_var, &b.lib_var, &b.simul_var, info.data(), 40, 9);
    });
    EXPECT_EQ(info.text().substr(0, 5), L"; Fc=");
    EXPECT_LT(info.text().size(), 40u);
}

}  // namespace
