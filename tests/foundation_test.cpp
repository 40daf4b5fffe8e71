// The handshake, the library table scan, the message table, the host channel, the range error at
// the export boundary and the floating-point guard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "seh.h"
#include "support/harness.h"
#include "support/host_values.h"
#include "support/x87.h"

using hostkit::LibEntry;
using testkit::Harness;
using testkit::kOverflow;
using testkit::kRangeCheck;

namespace {

std::string short_string(const uint8_t* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

std::wstring catalogue(Harness& h, uint16_t lang = 9, int32_t len = 1000) {
    std::vector<wchar_t> buf(static_cast<size_t>(len > 0 ? len : 1) + 1, L'#');
    h.ryx.GetCompo(buf.data(), len, lang, 0);
    return std::wstring(buf.data());
}

using testkit::control_word;
using testkit::set_control_word;
using testkit::status_word;

class Foundation : public ::testing::Test {
protected:
    void SetUp() override {
        h.use_database({testkit::typical_model(L"OPA"), testkit::typical_model(L"OPB")});
        h.handshake(9);
    }
    // PElectro with `entries` as the library table.
    void electro(const std::vector<LibEntry>& entries, uint16_t lang = 9) {
        hostkit::fill_lib_table(table, entries);
        h.ryx.PElectro(0, h.window.handle(), lang, table.ref(), nullptr);
    }
    uint32_t full_db() const { return hostkit::handle_of(h.quenta); }
    uint32_t no_load_db() const { return hostkit::handle_of(no_load.quenta); }
    // Whether the database library in use is the variant that lacks LoadDB (error 50 on GetCompo).
    bool using_variant_without_load() {
        h.window.clear();
        catalogue(h);
        return !h.window.texts().empty() && h.window.texts()[0] == L"0101;RyxAop.dll; LoadDB=nil, error = 50";
    }

    Harness h;
    Harness no_load{L"quenta-no-LoadDB.dll"};
    hostkit::DelphiArray<ryx::TabLibDll> table;
};

// The handshake's fixed answers: the identity texts, each cut at its limit, and the type 2, through
// every reference to the library that the host holds.
TEST_F(Foundation, HandshakeGivesIdentityCutAtEachLimitAndTypeTwo) {
    hostkit::RyxAop fresh;
    EXPECT_EQ(fresh.GetTypOp(), 2);
    EXPECT_EQ(h.ryx.GetTypOp(), 2);
    struct Case {
        int32_t limit;
        std::vector<std::string> expected;
    } cases[] = {
        {255, {"Composant Ampli Op", "Kto", "V16.0", "www.ryxaop.example", "RyxAop"}},
        {3, {"Com", "Kto", "V16", "www", "Ryx"}},
        {0, {"", "", "", "", ""}},
        {0x100 + 2, {"Co", "Kt", "V1", "ww", "Ry"}},  // only the low eight bits of the limit count
    };
    for (const Case& c : cases) {
        uint8_t t[5][256];
        memset(t, 0xEE, sizeof t);
        h.ryx.Identity(t[0], c.limit, t[1], c.limit, t[2], c.limit, t[3], c.limit, t[4], c.limit);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(short_string(t[k]), c.expected[k]) << "limit " << c.limit << " text " << k;
    }
}

TEST_F(Foundation, GetValCompoLeavesItsBufferAlone) {
    wchar_t buf[8] = L"abc";
    h.ryx.GetValCompo(buf, 8, 3, 12);
    EXPECT_STREQ(buf, L"abc");
}

TEST_F(Foundation, TableScanFindsNamesCaseInsensitivelyAndLaterEntriesWin) {
    const std::wstring q = L"quenta.dll", v = L"vardilo.dll";
    const uint32_t num = hostkit::handle_of(h.vardilo);
    struct Case {
        const char* what;
        std::vector<LibEntry> entries;
        bool variant_in_use;  // after a first PElectro that put the full library in place
    } cases[] = {
        {"upper case name matches", {{v, num}, {L"QUENTA.DLL", 0}}, false},
        {"mixed case name matches", {{L"Quenta.Dll", no_load_db()}}, true},
        {"later duplicate wins", {{q, full_db()}, {q, no_load_db()}}, true},
        {"earlier duplicate loses", {{q, no_load_db()}, {q, full_db()}}, false},
        {"handle 0 ends the scan", {{L"other.dll", 0}, {q, no_load_db()}}, false},
        {"trailing blank is another name", {{L"quenta.dll ", no_load_db()}}, false},
        {"name without extension", {{L"quenta", no_load_db()}}, false},
        {"name with a folder", {{L"c:\\quenta.dll", no_load_db()}}, false},
        {"17 characters without a null", {{L"quenta.dllxxxxxxx", no_load_db()}}, false},
        {"empty table", {}, false},
    };
    for (const Case& c : cases) {
        electro({{v, num}, {q, full_db()}});
        electro(c.entries);
        EXPECT_EQ(using_variant_without_load(), c.variant_in_use) << c.what;
    }
}

TEST_F(Foundation, ErrorTextGoesToTheLastWindowWithThreeMessagesInOrder) {
    hostkit::HostWindow other;
    electro({{L"quenta.dll", no_load_db()}});
    h.ryx.PElectro(0, other.handle(), 9, table.ref(), nullptr);
    catalogue(h);
    EXPECT_TRUE(h.window.messages().empty());
    ASSERT_EQ(other.messages().size(), 3u);
    EXPECT_EQ(other.messages()[0].msg, 1029u);
    EXPECT_EQ(other.messages()[0].wparam, 10000u);
    EXPECT_EQ(other.messages()[1].msg, 1028u);
    EXPECT_EQ(other.messages()[2].msg, 1030u);
    EXPECT_EQ(other.messages()[1].wparam, reinterpret_cast<WPARAM>(other.buffer()));
    EXPECT_EQ(other.messages()[2].wparam, reinterpret_cast<WPARAM>(other.buffer()));
    EXPECT_EQ(other.messages()[1].lparam, 0);
    ASSERT_EQ(other.texts().size(), 1u);
    EXPECT_EQ(other.texts()[0], L"0101;RyxAop.dll; LoadDB=nil, error = 50");
}

TEST_F(Foundation, WithoutAHostBufferNothingIsWrittenOrSent) {
    electro({{L"quenta.dll", no_load_db()}});
    h.window.set_gives_buffer(false);
    h.window.clear();
    EXPECT_EQ(catalogue(h), L"PAmpli Op;");
    ASSERT_EQ(h.window.messages().size(), 1u);
    EXPECT_EQ(h.window.messages()[0].msg, 1029u);
}

TEST_F(Foundation, FamilyEntryFallsBackToEnglishForUnsupportedLanguages) {
    for (uint16_t lang : {0, 1036, 1033, 2, 9999}) EXPECT_EQ(catalogue(h, lang).substr(0, 10), L"PAmpli Op;") << lang;
    EXPECT_EQ(catalogue(h, 7).substr(0, 8), L"POp Amp;");
    EXPECT_EQ(catalogue(h, 12).substr(0, 10), L"PAmpli Op;");
}

// The string table: every language has the eleven messages, English and French as the host expects.
TEST_F(Foundation, MessageTableHoldsElevenTextsForEachOfThirteenLanguages) {
    const uint16_t languages[] = {1, 4, 7, 9, 10, 12, 13, 16, 17, 22, 25, 33, 57};
    const uint16_t numbers[] = {0, 20, 21, 113, 130, 131, 132, 136, 137, 138, 139};
    const wchar_t* english[] = {L"PAmpli Op;",           L" have supply voltage faulty ", L" Offset faulty ",
                                L" was destroyed (V) ",  L" was destroyed (P) ",          L" was destroyed (I) ",
                                L" was destroyed (Tp) ", L"AOp ",                         L"AOp Diff. input ",
                                L"AOp + Input ",         L"AOp - Input "};
    const wchar_t* french[] = {L"PAmpli Op;",
                               L" a une alimentation incorrect ",
                               L" Offset incorrect ",
                               L" a \u00e9t\u00e9 d\u00e9truite (V) ",
                               L" a \u00e9t\u00e9 d\u00e9truit (P) ",
                               L" a \u00e9t\u00e9 d\u00e9truit (I) ",
                               L" a \u00e9t\u00e9 d\u00e9truit (Tp) ",
                               L"L'AOp ",
                               L"L'entr\u00e9e diff. de l'AOp ",
                               L"L'entr\u00e9e + de l'AOp ",
                               L"L'entr\u00e9e - de l'AOp "};
    auto text = [&](UINT id) {
        const wchar_t* p = nullptr;
        int n = LoadStringW(h.ryx.module, id, reinterpret_cast<LPWSTR>(&p), 0);
        return n > 0 ? std::wstring(p, static_cast<size_t>(n)) : std::wstring();
    };
    for (uint16_t lang : languages) {
        for (size_t k = 0; k < 11; ++k) {
            std::wstring t = text(lang * 1000u + numbers[k]);
            EXPECT_FALSE(t.empty()) << lang << ":" << numbers[k];
            if (t.empty()) continue;
            if (numbers[k] == 0) {
                EXPECT_TRUE(t.front() == L'P' && t.back() == L';') << lang;
            }
            // Head texts end with a blank; tail texts start and end with one.
            if (numbers[k] >= 136) {
                EXPECT_EQ(t.back(), L' ') << lang << ":" << numbers[k];
            }
            if (numbers[k] > 0 && numbers[k] < 136) {
                EXPECT_TRUE(t.front() == L' ' && t.back() == L' ') << lang;
            }
        }
    }
    for (size_t k = 0; k < 11; ++k) {
        EXPECT_EQ(text(9000 + numbers[k]), english[k]);
        EXPECT_EQ(text(12000 + numbers[k]), french[k]);
    }
    EXPECT_EQ(text(7000), L"POp Amp;");
    EXPECT_TRUE(text(9022).empty());
}

// Texts a native reader corrected: German and Hebrew name the input as 137 names the differential
// one, Russian names the family in full and puts 21 as a predicate like 20, Portuguese writes
// "AmpOp" in the family entry as in 136 to 139.
TEST_F(Foundation, CorrectedTranslationsReadAsTheirReadersWrote) {
    const struct {
        UINT id;
        const wchar_t* text;
    } cases[] = {
        {7138, L"Plus-Eingang des OPV "},
        {7139, L"Minus-Eingang des OPV "},
        {13138, L"\u05d4\u05db\u05e0\u05d9\u05e1\u05d4 + \u05e9\u05dc \u05de\u05d2\u05d1\u05e8 \u05d4\u05e9\u05e8\u05ea "},
        {13139, L"\u05d4\u05db\u05e0\u05d9\u05e1\u05d4 - \u05e9\u05dc \u05de\u05d2\u05d1\u05e8 \u05d4\u05e9\u05e8\u05ea "},
        {25000, L"P\u041e\u043f\u0435\u0440\u0430\u0446\u0438\u043e\u043d\u043d\u044b\u0439 "
                 L"\u0443\u0441\u0438\u043b\u0438\u0442\u0435\u043b\u044c;"},
        {25021, L" \u0438\u043c\u0435\u0435\u0442 \u043d\u0435\u0432\u0435\u0440\u043d\u043e\u0435 "
                 L"\u0441\u043c\u0435\u0449\u0435\u043d\u0438\u0435 \u043d\u0443\u043b\u044f "},
        {22000, L"PAmpOp;"},
        {22136, L"O AmpOp "},
    };
    for (const auto& c : cases) {
        const wchar_t* p = nullptr;
        const int n = LoadStringW(h.ryx.module, c.id, reinterpret_cast<LPWSTR>(&p), 0);
        EXPECT_EQ(n > 0 ? std::wstring(p, static_cast<size_t>(n)) : std::wstring(), c.text) << c.id;
    }
    EXPECT_EQ(catalogue(h, 22).substr(0, 7), L"PAmpOp;");
}

TEST_F(Foundation, RangeErrorLeavesTheExportWithTheLockFree) {
    wchar_t buf[4] = L"abc";
    uint32_t code = hostkit::catch_seh([&] { h.ryx.GetCompo(buf, 0, 9, 0); });
    EXPECT_EQ(code, kRangeCheck);
    EXPECT_STREQ(buf, L"abc");
    // Another thread must be able to take the lock at once.
    EXPECT_TRUE(testkit::lock_is_free(h.ryx));
}

TEST_F(Foundation, CallerControlWordSurvivesEveryKind) {
    for (uint16_t cw : {uint16_t(0x1332), uint16_t(0x033F), uint16_t(0x027F)}) {
        set_control_word(cw);
        const uint16_t callers = control_word();  // as the processor keeps it (reserved bit 6 reads 1)
        catalogue(h);
        electro({{L"quenta.dll", full_db()}});
        EXPECT_EQ(control_word(), callers);
        EXPECT_EQ(status_word() & 0x3F, 0) << "no exception flag left for the caller";
        set_control_word(0x037F);
    }
}

}  // namespace

namespace {

TEST(HostKit, StructuredExceptionIsCaughtAndTheProgramGoesOn) {
    volatile int after = 0;
    uint32_t code = hostkit::catch_seh([&] {
        RaiseException(kOverflow, EXCEPTION_NONCONTINUABLE, 0, nullptr);
        after = 1;
    });
    EXPECT_EQ(code, kOverflow);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(hostkit::catch_seh([] {}), 0u);
}

}  // namespace
