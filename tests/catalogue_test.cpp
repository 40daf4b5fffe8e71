// The catalogue and the editing of a component: catalogue text, symbol, bitmaps, fixed numbers,
// value checking, creation, model change and re-opening, model bitmap and information text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "seh.h"
#include "support/harness.h"
#include "support/host_values.h"
#include "support/refresh.h"
#include "support/x87.h"

using ryx::AComposant;
using ryx::TZonePar;
using testkit::Harness;
using testkit::Model;
using testkit::typical_model;

namespace {

using testkit::bitmap_size;
using testkit::kRangeCheck;
using testkit::Refresh;
enum DbOp { kLoad = 0, kReadText = 1, kReadNum = 2, kClose = 3 };

std::wstring error_text(const wchar_t* what, int number) {
    return L"0101;RyxAop.dll; " + std::wstring(what) + L"=nil, error = " + std::to_wstring(number);
}

// The channel carried exactly one exchange: 1029, 1028, 1030, with `text`.
void expect_one_error(const hostkit::HostWindow& w, const std::wstring& text) {
    ASSERT_EQ(w.messages().size(), 3u) << "for " << testing::PrintToString(text);
    EXPECT_EQ(w.messages()[0].msg, 1029u);
    EXPECT_EQ(w.messages()[1].msg, 1028u);
    EXPECT_EQ(w.messages()[2].msg, 1030u);
    EXPECT_EQ(w.texts(), std::vector<std::wstring>{text});
}

using testkit::lock_is_free;

Model with_fields(Model m, std::initializer_list<std::pair<size_t, double>> fields) {
    for (const auto& f : fields) m.fields[f.first] = f.second;
    return m;
}

// A record full of host bytes, with both offset-null terminals unused and model `model`.
AComposant host_record(uint16_t model = 0) {
    AComposant c;
    std::memset(&c, 0x5A, sizeof c);
    c.RNumCompo = model;
    c.RBorne[3].Bi = 0;
    c.RBorne[5].Bi = 0;
    return c;
}

// The symbol as the host expects it: 32 x 36 pixels, seven terminals with their pin numbers.
AComposant with_symbol(AComposant c) {
    const struct {
        int16_t x, y;
        uint8_t pin;
    } terminals[7] = {{0, 22, 3}, {0, 14, 2}, {31, 22, 6}, {0, 6, 1}, {0, 30, 4}, {31, 30, 5}, {31, 14, 7}};
    c.BX = 32;
    c.BY = 36;
    c.RNbBorn = 7;
    for (int k = 0; k < 7; ++k) {
        c.RBorne[k].PosX = terminals[k].x;
        c.RBorne[k].PosY = terminals[k].y;
        c.RBorne[k].BBtr = terminals[k].pin;
    }
    return c;
}

AComposant with_type_name(AComposant c) {
    std::memset(c.RTypCompo, 0, sizeof c.RTypCompo);
    std::memcpy(c.RTypCompo, L"Aop", 3 * sizeof(wchar_t));
    return c;
}

bool same_bytes(const AComposant& a, const AComposant& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---------------------------------------------------------------------------------------------
// Catalogue text, symbol, family bitmap, fixed numbers.

class Catalogue : public ::testing::Test {
protected:
    void SetUp() override {
        h.use_database(models);
        h.handshake(9);
        h.window.clear();
    }
    // GetCompo into a buffer of 40 '#'; the buffer afterwards.
    std::vector<wchar_t> list(Harness& on, int32_t len) {
        std::vector<wchar_t> buf(40, L'#');
        on.ryx.GetCompo(buf.data(), len, 9, 0xBEEF);
        return buf;
    }

    std::vector<Model> models{typical_model(L"X1"), typical_model(L"TL081")};
    Harness h;
};

TEST_F(Catalogue, ListsTheFamilyThenEveryModelAndClosesTheDatabase) {
    const int closes = h.db_calls(kClose);
    EXPECT_STREQ(list(h, 40).data(), L"PAmpli Op;IX1;ITL081;");
    EXPECT_EQ(h.db_calls(kClose), closes + 1);
    EXPECT_FALSE(h.db_open());
    EXPECT_TRUE(h.window.messages().empty());

    h.use_database({});
    EXPECT_STREQ(list(h, 40).data(), L"PAmpli Op;");
    EXPECT_EQ(h.db_calls(kClose), closes + 2);
    EXPECT_FALSE(h.db_open());
}

TEST_F(Catalogue, CutsTheTextAtTheCapacityAndStillReadsEveryRecord) {
    const struct {
        int32_t len;
        const wchar_t* text;
    } cases[] = {
        {1, L""},                  // the null alone
        {5, L"PAmp"},              // inside the family entry
        {13, L"PAmpli Op;IX"},     // an entry cut before its ";"
        {16, L"PAmpli Op;IX1;I"},  // later entries add nothing beyond the limit
    };
    for (const auto& c : cases) {
        const int reads = h.db_calls(kReadText), closes = h.db_calls(kClose);
        std::vector<wchar_t> buf = list(h, c.len);
        EXPECT_STREQ(buf.data(), c.text) << c.len;
        EXPECT_EQ(buf[c.len - 1], L'\0') << c.len;
        EXPECT_EQ(std::wstring(buf.begin() + c.len, buf.end()), std::wstring(40 - c.len, L'#')) << c.len;
        EXPECT_EQ(h.db_calls(kReadText), reads + 2) << c.len;
        EXPECT_EQ(h.db_calls(kClose), closes + 1) << c.len;
    }
}

TEST_F(Catalogue, MissingDatabaseOperationsAreReported) {
    const struct {
        const wchar_t* variant;
        std::wstring error;
        const wchar_t* text;
        bool left_open;
    } cases[] = {
        {L"quenta-no-LoadDB.dll", error_text(L"LoadDB", 50), L"PAmpli Op;", false},
        {L"quenta-no-ReadPCharDB.dll", error_text(L"ReadPCharDB", 51), L"PAmpli Op;", true},
        {L"quenta-no-CloseDB.dll", error_text(L"CloseDB", 52), L"PAmpli Op;IX1;ITL081;", true},
    };
    for (const auto& c : cases) {
        Harness v(c.variant);
        v.use_database(models);
        v.handshake(9);
        v.window.clear();
        EXPECT_STREQ(list(v, 40).data(), c.text) << c.variant;
        expect_one_error(v.window, c.error);
        EXPECT_EQ(v.db_open(), c.left_open) << c.variant;
    }
}

TEST_F(Catalogue, PointCompoWritesTheSymbolAndNothingElse) {
    AComposant c = host_record();
    c.RNbBorn = 10;  // terminals 7 to 9 belong to the host
    const AComposant expected = with_symbol(c);
    h.ryx.PointCompo(&c);
    EXPECT_TRUE(same_bytes(c, expected));
    h.ryx.PointCompo(&c);
    EXPECT_TRUE(same_bytes(c, expected));
}

TEST_F(Catalogue, FamilyBitmapIsANewBitmapEachTimeUntilSupImageFreesIt) {
    uint32_t first = 0, second = 0;
    h.ryx.ImagCompo(-1, &first, 0xFFFF);
    h.ryx.ImagCompo(7, &second, 0);
    ASSERT_NE(first, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(bitmap_size(first), std::make_pair(16L, 16L));

    const uint32_t freed = first;
    h.ryx.SupImage(&first);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(bitmap_size(freed), std::make_pair(0L, 0L));
    h.ryx.SupImage(&first);  // 0 again: no harm
    EXPECT_EQ(first, 0u);
    h.ryx.SupImage(&second);
}

TEST_F(Catalogue, FixedNumbersWhateverIsPassed) {
    AComposant c = host_record();
    EXPECT_EQ(h.ryx.AreaCompo(0, nullptr, nullptr, nullptr), 408);
    EXPECT_EQ(h.ryx.RInCompo(0, nullptr, nullptr, nullptr), 20);
    EXPECT_EQ(h.ryx.AreaCompo(0xFFFFFFFFu, &c, h.tablib.ref(), h.tablib.ref()), 408);
    EXPECT_EQ(h.ryx.RInCompo(0xFFFFFFFFu, &c, h.tablib.ref(), h.tablib.ref()), 20);
}

// ---------------------------------------------------------------------------------------------
// Value checking: the text keeps its complete fields, each closed by ";".

TEST(ValueChecking, KeepsCompleteFieldsWithinTheLimit) {
    Harness h;
    h.handshake(9);
    const struct {
        const wchar_t* text;
        int32_t len;
        const wchar_t* result;
    } cases[] = {
        {L"10;20;30", 8, L"10;20;"},      // the unclosed last value is dropped
        {L"10;20;", 100, L"10;20;"},      // the limit reaches past the text's null
        {L";;", 2, L";;"},                // two empty fields
        {L"abc", 10, L"abc"},             // no field: untouched
        {L"10;20;", 0, L"10;20;"},        // no limit: untouched
        {L"10;20;", -3, L"10;20;"},       //
        {L"abc;", 4, L"abc"},             // a single field at the limit loses its ";"
        {L"ab;c;", 5, L"ab;c;"},          // later fields may fill the limit itself
        {L";", 1, L""},                   //
        {L"10;20;30;", 4, L"10;"},        // only the first ValLen characters count
    };
    for (const auto& c : cases) {
        std::vector<wchar_t> buf(16, L'#');
        std::wcscpy(buf.data(), c.text);
        std::vector<wchar_t> expected = buf;
        std::wcscpy(expected.data(), c.result);  // the result is never longer: what lies beyond stays
        h.ryx.CtlValCompo(buf.data(), c.len, 0x7777, 12, nullptr, 1, 2);
        EXPECT_EQ(std::wstring(buf.begin(), buf.end()), std::wstring(expected.begin(), expected.end()))
            << testing::PrintToString(std::wstring(c.text)) << " / " << c.len;
    }
    EXPECT_TRUE(h.window.messages().empty());
}

// ---------------------------------------------------------------------------------------------
// Creation, model change and re-opening.

constexpr double kSentinel = -12345.25;


class Editing : public ::testing::Test {
protected:
    void SetUp() override {
        compos.resize(2);
        simul.resize(1);
        simul[0] = 25;
        h.use_database(models);
        h.handshake(9);
        reset(0);
    }
    // Component 1 as the host holds it, on model `model`, and a zone of sentinels.
    void reset(uint16_t model) {
        compos[1] = host_record(model);
        compos[1].RPtr = reinterpret_cast<uintptr_t>(&zone);
        for (double& slot : zone.Dpt) slot = kSentinel;
        h.window.clear();
    }
    uint8_t call(Harness& on, Refresh how, uint16_t num = 1) {
        testkit::RefreshCall c;
        c.unread = 0xDEAD;
        c.num = num;
        c.third = 0xBEEF;
        c.tabcompo = compos.ref();
        c.tablib = on.tablib.ref();
        c.tabsimul = simul.ref();
        c.zone = &zone;
        c.flag = hostkit::kTrueWithGarbage;
        c.unread_numbers = -1;
        return testkit::refresh(on.ryx, how, c);
    }
    uint8_t call(Refresh how, uint16_t num = 1) { return call(h, how, num); }
    bool zone_untouched() const {
        for (double slot : zone.Dpt)
            if (slot != kSentinel) return false;
        return true;
    }

    // Model 1 has distinct values in every field, no common-mode rejection and no drift effect at 25 degC.
    std::vector<Model> models{typical_model(L"X1"), with_fields(typical_model(L"X2"), {{0, 14}, {1, 1.5}, {2, 7},
                              {3, 8}, {4, 0.004}, {5, 5e-9}, {6, 6}, {7, 7e-12}, {8, 8}, {9, -9}, {10, 0}, {11, 111},
                              {12, 12}, {13, 0.013}, {14, 1.4e-8}, {15, 15}, {16, 1.6e7}, {17, 17}, {18, 18},
                              {19, 19}, {20, 20}})};
    Harness h;
    hostkit::DelphiArray<AComposant> compos;
    hostkit::DelphiArray<double> simul;
    TZonePar zone;
};

TEST_F(Editing, MakeCompoWritesSymbolTypeNameAndZone) {
    const AComposant expected = with_type_name(with_symbol(compos[1]));
    ASSERT_EQ(call(Refresh::Make), 1);
    EXPECT_TRUE(same_bytes(compos[1], expected));
    const std::vector<double>& f = models[0].fields;
    for (int k = 0; k <= 20; ++k) EXPECT_EQ(zone.Dpt[k], f[k]) << "slot " << k;  // slot 4 too, at 25 degC
    for (int k = 21; k <= 49; ++k) EXPECT_EQ(zone.Dpt[k], kSentinel) << "slot " << k;
    EXPECT_EQ(zone.Dpt[50], 0.0063245553203367588);  // 200 / 10^(90 / 20)
    EXPECT_FALSE(h.db_open());
    EXPECT_TRUE(h.window.messages().empty());
}

TEST_F(Editing, CreationAndChangeCorrectTheOffsetAndDeriveTheCommonModeGain) {
    const struct {
        double Tamb_C, drift_uV_per_C;
        uint32_t Bi3, Bi5;
        double cmrr_dB, Avd_V_per_mV;
        double slot4, slot50;
    } cases[] = {
        {25, 15, 0, 0, 90, 200, 0.001, 0.0063245553203367588},
        {75, 10, 0, 0, 0, 200, 0.0015, 200},
        {75, -10, 0, 0, 100, 200, 0.0005, 0.002},
        {-25, -10, 0, 0, 100, 200, 0.0015, 0.002},
        {75, 10, 1, 1, 90, 200, 0.0, 0.0063245553203367588},  // both offset-null terminals in use
        {75, 10, 1, 0, 90, 200, 0.0015, 0.0063245553203367588},
        {75, 10, 0, 7, 90, 200, 0.0015, 0.0063245553203367588},
        // Computed in 80 bits and rounded once: 64-bit arithmetic ends one and three units away.
        {85, 2, 0, 0, 61, 100, std::nextafter(0.00112, 1.0), 0.08912509381337455},
    };
    for (const auto& c : cases) {
        h.use_database({with_fields(typical_model(L"X1"), {{4, 0.001}, {9, c.drift_uV_per_C}, {10, c.cmrr_dB},
                                                            {11, c.Avd_V_per_mV}})});
        simul[0] = c.Tamb_C;
        for (Refresh how : {Refresh::Make, Refresh::Change}) {
            reset(0);
            compos[1].RBorne[3].Bi = c.Bi3;
            compos[1].RBorne[5].Bi = c.Bi5;
            call(how);
            const char* name = how == Refresh::Make ? "MakeCompo" : "ChangeCompo";
            EXPECT_EQ(zone.Dpt[4], c.slot4) << name << " at " << c.Tamb_C << " degC, Bi " << c.Bi3 << "/" << c.Bi5;
            EXPECT_EQ(zone.Dpt[50], c.slot50) << name << " CMRR " << c.cmrr_dB;
        }
    }
}

TEST_F(Editing, ModelChangeRefillsTheZoneAndLeavesTheSymbolAlone) {
    for (Refresh how : {Refresh::Change, Refresh::Open, Refresh::NumChg}) {
        reset(0);
        ASSERT_EQ(call(Refresh::Make), 1);
        compos[1].RNumCompo = 1;  // the host picks another model and moves the symbol
        compos[1].BX = 50;
        compos[1].BY = 70;
        compos[1].RBorne[2].PosX = 99;
        compos[1].RTypCompo[0] = L'Z';
        const AComposant expected = with_type_name(compos[1]);
        EXPECT_EQ(call(how), 0) << static_cast<int>(how);
        EXPECT_TRUE(same_bytes(compos[1], expected)) << static_cast<int>(how);
        const std::vector<double>& f = models[1].fields;
        for (int k = 0; k <= 20; ++k) EXPECT_EQ(zone.Dpt[k], f[k]) << "slot " << k;
        for (int k = 21; k <= 49; ++k) EXPECT_EQ(zone.Dpt[k], kSentinel) << "slot " << k;
        EXPECT_EQ(zone.Dpt[50], 111.0);
        EXPECT_TRUE(h.window.messages().empty());
    }
}

TEST_F(Editing, MissingDatabaseOperationsLeaveTheZoneAndReportTheirCallSite) {
    const struct {
        Refresh how;
        uint8_t failed;  // the export's result when an operation is missing
        int first_error;
    } exports[] = {{Refresh::Make, 0, 56}, {Refresh::Change, 1, 59}, {Refresh::Open, 1, 59}, {Refresh::NumChg, 1, 59}};
    const struct {
        const wchar_t* variant;
        const wchar_t* what;
        bool left_open;
    } variants[] = {{L"quenta-no-LoadDB.dll", L"LoadDB", false},
                    {L"quenta-no-ReadNumDB.dll", L"ReadNumDB", true},
                    {L"quenta-no-CloseDB.dll", L"CloseDB", true}};
    for (const auto& e : exports) {
        for (size_t k = 0; k < 3; ++k) {
            Harness v(variants[k].variant);
            v.use_database(models);
            v.handshake(9);
            reset(0);
            AComposant expected = with_type_name(compos[1]);
            if (e.how == Refresh::Make) expected = with_symbol(expected);
            v.window.clear();
            EXPECT_EQ(call(v, e.how), e.failed) << static_cast<int>(e.how) << " " << variants[k].what;
            expect_one_error(v.window, error_text(variants[k].what, e.first_error + static_cast<int>(k)));
            EXPECT_TRUE(zone_untouched());
            EXPECT_TRUE(same_bytes(compos[1], expected));
            EXPECT_EQ(v.db_open(), variants[k].left_open) << variants[k].what;
        }
    }
}

TEST_F(Editing, RangeErrorsLeaveTheLockFree) {
    hostkit::DelphiArray<double> no_settings;
    const struct {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"MakeCompo, index beyond TabCompo", [&] { call(Refresh::Make, 2); }},
        {"ChangeCompo, index beyond TabCompo", [&] { call(Refresh::Change, 2); }},
        {"MakeCompo, empty TabSimul",
         [&] { h.ryx.MakeCompo(0, 1, compos.ref(), h.tablib.ref(), no_settings.ref(), &zone, 9); }},
        {"ChangeCompo, empty TabSimul",
         [&] { h.ryx.ChangeCompo(0, 1, 0, compos.ref(), h.tablib.ref(), no_settings.ref(), 9); }},
        {"ChangeCompo, no zone address",
         [&] {
             compos[1].RPtr = 0;
             call(Refresh::Change);
         }},
        {"MakeCompo, 20 numeric fields",
         [&] {
             h.use_database(models, 20);
             call(Refresh::Make);
         }},
    };
    for (const auto& c : cases) {
        reset(0);
        EXPECT_EQ(hostkit::catch_seh([&] { c.call(); }), kRangeCheck) << c.what;
        EXPECT_TRUE(lock_is_free(h.ryx)) << c.what;
        EXPECT_FALSE(h.db_open()) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// Model bitmap.

class ModelBitmap : public Editing {
protected:
    uint32_t donne(Harness& on, AComposant& c, uint32_t with_symbol_flag, uint32_t start = 0xCAFE) {
        uint32_t handle = start;
        on.ryx.DonneCompo(&handle, &c, with_symbol_flag);
        return handle;
    }
};

TEST_F(ModelBitmap, BitmapNumberOfTheModelNamesThePackageDrawing) {
    const struct {
        double bitmap_number;
        LONG width, height;  // 0 x 0: no such resource, handle 0
    } cases[] = {{1, 32, 36}, {14, 32, 60}, {0, 0, 0}, {2, 0, 0}, {1.5, 0, 0}};
    std::vector<Model> db;
    for (const auto& c : cases) db.push_back(with_fields(typical_model(L"M"), {{0, c.bitmap_number}}));
    h.use_database(db);
    for (uint16_t n = 0; n < 5; ++n) {
        AComposant c = host_record(n);  // record RNumCompo + 1
        const AComposant before = c;
        uint32_t handle = donne(h, c, hostkit::kFalseWithGarbage);
        EXPECT_EQ(bitmap_size(handle), std::make_pair(cases[n].width, cases[n].height)) << cases[n].bitmap_number;
        EXPECT_EQ(handle == 0, cases[n].width == 0) << cases[n].bitmap_number;
        EXPECT_TRUE(same_bytes(c, before));
        h.ryx.SupImage(&handle);
    }
    EXPECT_TRUE(h.window.messages().empty());
    EXPECT_FALSE(h.db_open());
}

TEST_F(ModelBitmap, SymbolOnRequestAndANewHandleEachCall) {
    AComposant c = host_record(1);  // bitmap 14: the symbol is still 32 x 36
    const AComposant expected = with_symbol(c);
    uint32_t first = donne(h, c, hostkit::kTrueWithGarbage);
    uint32_t second = donne(h, c, 1);
    EXPECT_TRUE(same_bytes(c, expected));
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    h.ryx.SupImage(&first);
    h.ryx.SupImage(&second);
}

TEST_F(ModelBitmap, MissingDatabaseOperationsAreReported) {
    const struct {
        const wchar_t* variant;
        std::wstring error;
        bool written;
        bool left_open;
    } cases[] = {
        {L"quenta-no-LoadDB.dll", error_text(L"LoadDB", 53), false, false},
        {L"quenta-no-ReadNumDB.dll", error_text(L"ReadNumDB", 54), false, true},
        {L"quenta-no-CloseDB.dll", error_text(L"CloseDB", 55), true, true},
    };
    for (const auto& k : cases) {
        Harness v(k.variant);
        v.use_database(models);
        v.handshake(9);
        v.window.clear();
        AComposant c = host_record(0);
        const AComposant expected = k.written ? with_symbol(c) : c;
        uint32_t handle = donne(v, c, 1);
        expect_one_error(v.window, k.error);
        EXPECT_EQ(handle != 0xCAFE, k.written) << k.variant;
        EXPECT_EQ(bitmap_size(handle), k.written ? std::make_pair(32L, 36L) : std::make_pair(0L, 0L));
        EXPECT_TRUE(same_bytes(c, expected)) << k.variant;
        EXPECT_EQ(v.db_open(), k.left_open) << k.variant;
        if (k.written) v.ryx.SupImage(&handle);
    }
}

TEST_F(ModelBitmap, RecordWithoutNumericFieldsIsARangeError) {
    h.use_database(models, 0);
    AComposant c = host_record(0);
    uint32_t handle = 0xCAFE;
    EXPECT_EQ(hostkit::catch_seh([&] { h.ryx.DonneCompo(&handle, &c, 1); }), kRangeCheck);
    EXPECT_EQ(handle, 0xCAFEu);
    EXPECT_TRUE(lock_is_free(h.ryx));
}

// ---------------------------------------------------------------------------------------------
// Information text.

using testkit::control_word;
using testkit::set_control_word;
using testkit::status_word;

class Information : public Editing {
protected:
    // InfoCompo for component 1 into a buffer of 30 '#'.
    std::wstring info(Harness& on, int32_t len, uint16_t num = 1) {
        buf.assign(30, L'#');
        on.ryx.InfoCompo(0xDEAD, num, 0xBEEF, compos.ref(), on.tablib.ref(), simul.ref(), buf.data(), len, 9);
        return std::wstring(buf.begin(), std::find(buf.begin(), buf.end(), L'\0'));
    }
    std::wstring untouched = std::wstring(30, L'#');
    std::vector<wchar_t> buf;
};

TEST_F(Information, NamesTheModelAndItsCornerFrequencyWithinTheCapacity) {
    // 1 MHz over 200 V/mV: 5 Hz.
    const struct {
        int32_t len;
        const wchar_t* text;
    } cases[] = {{30, L"X1; Fc=5Hz;"}, {1, L""}, {2, L"X"}, {4, L"X1;"}, {6, L"X1; F"}};
    for (const auto& c : cases) {
        EXPECT_EQ(info(h, c.len), c.text) << c.len;
        EXPECT_EQ(std::wstring(buf.begin() + c.len, buf.end()), std::wstring(30 - c.len, L'#')) << c.len;
    }
    EXPECT_TRUE(h.window.messages().empty());
    EXPECT_FALSE(h.db_open());
}

TEST_F(Information, MissingOperationsAreReported) {
    const struct {
        const wchar_t* quenta;
        const wchar_t* vardilo;
        std::wstring error;
        const wchar_t* text;  // null: the buffer is untouched
        bool left_open;
    } cases[] = {
        {L"quenta-no-LoadDB.dll", L"vardilo.dll", error_text(L"LoadDB", 62), nullptr, false},
        {L"quenta-no-ReadPCharDB.dll", L"vardilo.dll", error_text(L"ReadPCharDB", 63), nullptr, true},
        {L"quenta-no-ReadNumDB.dll", L"vardilo.dll", error_text(L"ReadNumDB", 60), nullptr, true},
        {L"quenta-no-CloseDB.dll", L"vardilo.dll", error_text(L"CloseDB", 64), nullptr, true},
        {L"quenta.dll", L"vardilo-no-FloatToStrRyx.dll", error_text(L"FloatToStrRyx", 100), L"X1;", false},
    };
    for (const auto& c : cases) {
        Harness v(c.quenta, c.vardilo);
        v.use_database(models);
        v.handshake(9);
        v.window.clear();
        const std::wstring text = info(v, 30);
        EXPECT_EQ(text, c.text ? std::wstring(c.text) : untouched) << c.quenta << " " << c.vardilo;
        expect_one_error(v.window, c.error);
        EXPECT_EQ(v.db_open(), c.left_open) << c.quenta;
    }
}

TEST_F(Information, RangeErrors) {
    const struct {
        const char* what;
        int numeric_fields;
        uint16_t num;
        int32_t len;
        std::wstring text;
    } cases[] = {
        {"index beyond TabCompo", 21, 2, 30, untouched},
        {"no capacity", 21, 1, 0, untouched},
        {"20 numeric fields", 20, 1, 30, L"X1;"},  // found once the name is written
    };
    for (const auto& c : cases) {
        h.use_database(models, c.numeric_fields);
        EXPECT_EQ(hostkit::catch_seh([&] { info(h, c.len, c.num); }), kRangeCheck) << c.what;
        EXPECT_EQ(std::wstring(buf.begin(), std::find(buf.begin(), buf.end(), L'\0')), c.text) << c.what;
    }
}

TEST_F(Information, ZeroGainRaisesNothingUnderTheCallersControlWord) {
    h.use_database({with_fields(typical_model(L"X1"), {{11, 0}})});
    uint16_t before = 0, cw = 0, sw = 0;
    const uint32_t code = hostkit::catch_seh([&] {
        buf.assign(30, L'#');
        set_control_word(0x1332);  // zero-divide unmasked, as older hosts run
        before = control_word();   // as the processor reports it (reserved bits included)
        h.ryx.InfoCompo(0, 1, 0, compos.ref(), h.tablib.ref(), simul.ref(), buf.data(), 30, 9);
        cw = control_word();
        sw = status_word();
        __asm__ __volatile__("fld1\n\tfstp %%st(0)" : : : "st");  // traps if a flag was left pending
        set_control_word(0x037F);
    });
    set_control_word(0x037F);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(before & 0x1F3F, 0x1332);
    EXPECT_EQ(cw, before);
    EXPECT_EQ(sw & 0x3F, 0);
    EXPECT_EQ(std::wstring(buf.data()).substr(0, 7), L"X1; Fc=");
}

}  // namespace
