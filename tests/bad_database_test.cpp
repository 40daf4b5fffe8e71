// Model databases that are broken, incomplete or extreme, driven through every export that reads
// the database, and the simulation of a component made from them: each export gives what its
// rules give for that database, or the library's range error where they call for it, and never
// faults; the lock is free after every call.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "seh.h"
#include "support/catalogue_oracle.h"
#include "support/guarded.h"
#include "support/harness.h"
#include "support/host_values.h"
#include "support/refresh.h"
#include "support/sweep.h"
#include "support/text_contents.h"

using ryx::AComposant;
using ryx::RComposant;
using ryx::TZonePar;
using testkit::Guard;
using testkit::GuardedText;
using testkit::Harness;
using testkit::bitmap_size;
using testkit::hex;
using testkit::kRangeCheck;
using testkit::pole_capacitance;
using testkit::Refresh;

namespace {

constexpr uint16_t kEnglish = 9;
constexpr int kModelFields = 21;  // numeric fields 0 to 20 of a model
constexpr double kSentinel = -12345.25;
constexpr double kTamb_C = 25;

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Bit for bit, or both NaN.
bool same_value(long double a, long double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// The typical model's fields as text, for editing into a case.
std::vector<std::string> typical_fields() {
    std::vector<std::string> texts;
    char text[32];
    for (double v : testkit::typical_model(L"").fields) {
        std::snprintf(text, sizeof text, "%.17g", v);
        texts.push_back(text);
    }
    return texts;
}

std::vector<std::string> first_fields(size_t n) {
    std::vector<std::string> fields = typical_fields();
    fields.resize(n);
    return fields;
}

std::vector<std::string> with(std::vector<std::string> fields, std::vector<std::pair<int, const char*>> changes) {
    for (const auto& c : changes) fields[static_cast<size_t>(c.first)] = c.second;
    return fields;
}

// One record of a case: text field 1 (none when null) and numeric fields 0 to n - 1, each the
// number's text in the file or "" for a field the record lacks.
struct Record {
    const wchar_t* name;
    std::vector<std::string> fields;
};

// The names of the table's records are ASCII.
std::string ascii(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// The file of records in the stand-in's format; `declared` < 0 leaves the count undeclared.
std::string database_file(const std::vector<Record>& records, int declared) {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<database";
    if (declared >= 0) x += " numeric=\"" + std::to_string(declared) + "\"";
    x += ">\n";
    for (const Record& r : records) {
        x += "  <record>\n";
        if (r.name) x += "    <text n=\"1\">" + ascii(r.name) + "</text>\n";
        for (size_t k = 0; k < r.fields.size(); ++k)
            if (!r.fields[k].empty()) x += "    <num n=\"" + std::to_string(k) + "\">" + r.fields[k] + "</num>\n";
        x += "  </record>\n";
    }
    return x + "</database>\n";
}

// One bad database: a file written as it stands (`raw`), the file of `records`, or no file at all;
// and the count of numeric fields that LoadDB reports for it, on which the exports' rules turn.
struct BadDatabase {
    const char* what;
    std::optional<std::string> raw;  // the whole file, else the file of the records
    std::vector<Record> records;
    int declared;                    // numeric="..." of the root, -1 for none
    int32_t numeric_fields;          // what LoadDB reports
    bool missing = false;
    uint32_t list_error = 0;         // raised where a list of that many numbers is made; 0: it fits
};

const std::string kTwoModels = testkit::database_xml({testkit::typical_model(L"X1"), testkit::typical_model(L"X2")});

const std::vector<BadDatabase>& bad_databases() {
    static const std::vector<BadDatabase> cases = {
        {"missing file", std::nullopt, {}, -1, 0, true},
        {"not XML at all", std::string("LM741;1;0.5\n"), {}, -1, 0},
        {"not well-formed", std::string("<database><record><text n=\"1\">A</record></database>"), {}, -1, 0},
        {"truncated inside a record", kTwoModels.substr(0, kTwoModels.size() / 2), {}, -1, 0},
        {"root is no database", std::string("<models><record><text n=\"1\">A</text></record></models>"), {}, -1, 0},
        {"field number is no count", std::string("<database><record><num n=\"x\">1</num></record></database>"), {}, -1,
         0},
        {"broken utf16 escape", std::string("<database><record><text n=\"1\" utf16=\"D80\"/></record></database>"),
         {}, -1, 0},
        {"0 records", std::nullopt, {}, 21, 21},
        {"record without text field 1", std::nullopt, {{nullptr, typical_fields()}, {L"X2", typical_fields()}}, 21, 21},
        {"20 numeric fields", std::nullopt, {{L"X1", first_fields(20)}}, 20, 20},
        {"only numeric field 0", std::nullopt, {{L"X1", {"1"}}}, -1, 1},
        {"only numeric field 0 of 21", std::nullopt, {{L"X1", {"1"}}}, 21, 21},
        {"no numeric field", std::nullopt, {{L"X1", {}}, {L"X2", {}}}, -1, 0},
        {"NaN in every field", std::nullopt, {{L"X1", std::vector<std::string>(kModelFields, "nan")}}, 21, 21},
        {"infinities", std::nullopt,
         {{L"X1", with(typical_fields(), {{0, "inf"}, {4, "inf"}, {8, "-inf"}, {9, "inf"}, {10, "-inf"},
                                          {11, "inf"}, {16, "-inf"}, {20, "-inf"}})}},
         21, 21},
        {"NaN gain, infinite bandwidth", std::nullopt,
         {{L"X1", with(typical_fields(), {{11, "NaN"}, {20, "Infinity"}, {12, "nan"}, {15, "inf"}})}}, 21, 21},
        // The list of numbers is sized by the count that LoadDB reports: 2 GiB of them cannot be
        // had in a 32-bit process (the library's out-of-memory exception), and a billion is more
        // than a list can hold (the range error).
        {"numeric count beyond memory", std::nullopt, {{L"X1", {"1"}}}, 268435455, 268435455, false, 0xC0000017u},
        {"numeric count beyond a list", std::nullopt, {{L"X1", {"1"}}}, 999999999, 999999999, false, kRangeCheck},
    };
    return cases;
}

// What the rules give for a database: the names listed, and the list of numbers that the exports
// read for record 1 (as many as LoadDB reports numeric fields, 0 where the record has none).
struct Expected {
    std::vector<std::wstring> names;
    std::vector<long double> fields;  // of record 1
    int32_t numeric_fields;
    uint32_t list_error;
    long double field(size_t k) const { return k < fields.size() ? fields[k] : 0.0L; }
};

Expected expected_for(const BadDatabase& c) {
    Expected e;
    e.numeric_fields = c.numeric_fields;
    e.list_error = c.list_error;
    e.fields.assign(static_cast<size_t>(std::min(c.numeric_fields, kModelFields)), 0.0L);
    // A record without text field 1 leaves the library's name buffer as it was: empty.
    for (const Record& r : c.records) e.names.push_back(r.name ? r.name : L"");
    if (!c.records.empty())
        for (size_t k = 0; k < c.records[0].fields.size() && k < e.fields.size(); ++k)
            if (!c.records[0].fields[k].empty())  // read as the stand-in reads it: 80 bits, then stored in 64
                e.fields[k] = static_cast<double>(std::strtold(c.records[0].fields[k].c_str(), nullptr));
    return e;
}

// The corrected offset and the common-mode gain as creation stores them, and the pole capacitance
// and the corner frequency as the set-up and the information text compute them, in 80 bits.
long double corrected_offset(const Expected& e) { return e.field(4) + e.field(9) * 0.000001L * (kTamb_C - 25.0L); }
long double common_mode_gain(const Expected& e) { return e.field(11) / std::pow(10.0L, e.field(10) / 20.0L); }
long double corner_frequency_Hz(const Expected& e) { return e.field(20) * 1000000.0L / (e.field(11) * 1000.0L); }

// The host's side of every call: components in guarded arrays, a zone against a guard page, the
// solver's arrays. Each check returns the fault it found, or "".
class Drive {
public:
    explicit Drive(Harness& h) : h_(h) {}

    std::string catalogue(const std::wstring& full) {
        GuardedText buf(full.size() + 1, Guard::After, testkit::kTextFill);
        const int32_t capacity = static_cast<int32_t>(buf.chars());
        const uint32_t code = hostkit::catch_seh([&] { h_.ryx.GetCompo(buf.data(), capacity, kEnglish, 0); });
        if (code != 0) return "GetCompo raised " + hex(code);
        return buf.text() == full ? "" : "GetCompo gave another catalogue";
    }

    // Lines 0, 1, the last model line, the identity line and the end.
    std::string listing(const std::vector<std::wstring>& lines, const std::wstring& identity) {
        const int32_t N = static_cast<int32_t>(lines.size());
        for (int32_t line : {0, 1, N - 1, N, N + 1}) {
            if (line < 0) continue;
            constexpr int32_t kCapacity = 400;
            GuardedText buf(kCapacity, Guard::After, testkit::kTextFill);
            long double code1 = 7, code2 = 7;
            uint8_t end = 0x77;
            const uint32_t code = hostkit::catch_seh([&] {
                h_.ryx.PrintCompo(nullptr, buf.data(), kCapacity, line, kEnglish, h_.tablib.ref(), &code1, &code2,
                                  &end, 0);
            });
            const std::string at = "PrintCompo line " + std::to_string(line);
            if (code != 0) return at + " raised " + hex(code);
            if (end != (line > N ? 1 : 0)) return at + ": end flag";
            if (line > N) {
                if (testkit::contents(buf) != std::wstring(kCapacity, testkit::kTextFill)) return at + ": text written";
            } else if (buf.text() != (line < N ? lines[line] : identity)) {
                return at + ": another text";
            }
        }
        return "";
    }

    // Creation or model change of component 0 on model 0, into a guarded zone: true when the zone
    // was filled, the range error when the database has fewer than 21 numeric fields.
    std::string refresh(Refresh how, const Expected& e) {
        testkit::GuardedArray<AComposant> compos(1, Guard::After);
        testkit::Guarded<TZonePar> zone(Guard::After);
        hostkit::DelphiArray<double> simul(1);
        simul[0] = kTamb_C;
        std::memset(compos.bytes(0), 0, sizeof(AComposant));
        compos[0].RPtr = reinterpret_cast<uintptr_t>(zone.get());
        for (double& slot : zone->Dpt) slot = kSentinel;
        testkit::RefreshCall call;
        call.tabcompo = compos.ref();
        call.tablib = h_.tablib.ref();
        call.tabsimul = simul.ref();
        call.zone = zone.get();
        call.lang = kEnglish;
        uint8_t result = 0xFF;
        const uint32_t code = hostkit::catch_seh([&] { result = testkit::refresh(h_.ryx, how, call); });
        const std::string at = testkit::refresh_name(how);
        if (e.list_error) return code == e.list_error ? "" : at + " raised " + hex(code);
        if (e.numeric_fields < kModelFields) return code == kRangeCheck ? "" : at + ": no range error";
        if (code != 0) return at + " raised " + hex(code);
        if (result != (how == Refresh::Make ? 1 : 0)) return at + ": result " + std::to_string(result);
        for (int k = 0; k <= 20; ++k)
            if (k != 4 && !same_value(zone->Dpt[k], static_cast<double>(e.field(k))))
                return at + ": slot " + std::to_string(k);
        if (!same_value(zone->Dpt[4], static_cast<double>(corrected_offset(e)))) return at + ": slot 4";
        if (!same_value(zone->Dpt[50], static_cast<double>(common_mode_gain(e)))) return at + ": slot 50";
        for (int k = 21; k <= 49; ++k)
            if (zone->Dpt[k] != kSentinel) return at + ": slot " + std::to_string(k) + " written";
        if (how == Refresh::Make) made_zone = *zone;
        return "";
    }

    // The model bitmap of model 0: the package drawing that field 0 names, or no bitmap; the range
    // error without numeric fields.
    std::string bitmap(const Expected& e) {
        testkit::Guarded<AComposant> compo(Guard::After);
        std::memset(compo.bytes(), 0, sizeof(AComposant));
        compo->RNumCompo = 0;  // record 1, as for creation
        uint32_t handle = 0xCAFE;
        const uint32_t code = hostkit::catch_seh([&] { h_.ryx.DonneCompo(&handle, compo.get(), 1); });
        const uint32_t failure = e.list_error ? e.list_error : e.numeric_fields < 1 ? kRangeCheck : 0;
        if (failure) return code == failure && handle == 0xCAFE ? "" : "DonneCompo raised " + hex(code);
        if (code != 0) return "DonneCompo raised " + hex(code);
        const long double number = e.field(0);
        const auto size = bitmap_size(handle);
        h_.ryx.SupImage(&handle);
        const std::pair<LONG, LONG> expected = number == 1 ? std::make_pair(32L, 36L)
                                               : number == 14 ? std::make_pair(32L, 60L)
                                                              : std::make_pair(0L, 0L);
        return size == expected ? "" : "DonneCompo: another bitmap";
    }

    // The information text of model 0: name and corner frequency; with 1 to 20 numeric fields the
    // range error once the name is written, with none the range error before anything is.
    std::string information(const Expected& e) {
        testkit::GuardedArray<AComposant> compos(1, Guard::After);
        std::memset(compos.bytes(0), 0, sizeof(AComposant));
        GuardedText buf(300, Guard::After, testkit::kTextFill);
        const uint32_t code = hostkit::catch_seh([&] {
            h_.ryx.InfoCompo(0, 0, 0, compos.ref(), h_.tablib.ref(), nullptr, buf.data(), 300, kEnglish);
        });
        const std::wstring name = e.names.empty() ? L"" : testkit::served_name(e.names[0]);
        const bool untouched = testkit::contents(buf) == std::wstring(300, testkit::kTextFill);
        const uint32_t early = e.list_error ? e.list_error : e.numeric_fields < 1 ? kRangeCheck : 0;
        if (early) return code == early && untouched ? "" : "InfoCompo raised " + hex(code) + " or wrote";
        if (e.numeric_fields < kModelFields)
            return code == kRangeCheck && buf.text() == name + L";" ? "" : "InfoCompo: no range error after the name";
        if (code != 0) return "InfoCompo raised " + hex(code);
        const std::wstring full = name + L"; Fc=" + number_text(corner_frequency_Hz(e)) + L"Hz;";
        return buf.text() == full ? "" : "InfoCompo: another text";
    }

    // The set-up of a group from the zone that creation filled, then every operation code of the
    // step computation and the operation description on it: normal results, no fault.
    std::string simulation() {
        hostkit::DelphiArray<AComposant> compos(1);
        hostkit::DelphiArray<RComposant> records(15);
        hostkit::DelphiArray<double> tval(1);
        TZonePar zone = made_zone;
        compos[0].RComposant = 0x13572468u;
        compos[0].RPtr = reinterpret_cast<uintptr_t>(&zone);
        std::memcpy(compos[0].RTypCompo, L"Aop", 6);
        for (int r = 0; r < 15; ++r) records[r].Indice = static_cast<int16_t>(r);
        uint16_t ind = 0, rang = 0;
        uint8_t set_up = 0;
        uint32_t code = hostkit::catch_seh([&] {
            set_up = h_.ryx.InitParCompo(0, 0, &ind, compos.ref(), records.ref(), h_.tablib.ref(), &rang, nullptr,
                                         kEnglish, tval.value(), 1);
        });
        if (code != 0 || set_up != 1) return "InitParCompo raised " + hex(code);
        if (!same_value(records[14].RDonne[0], pole_capacitance(zone))) return "InitParCompo: pole capacitance";

        hostkit::ExtArray TabX(16), TabXMem(16), TabSource(16), TabPrev(16), TabTemp(1);
        for (int k = 0; k < 16; ++k) TabX.set(static_cast<size_t>(k), 0.001L * k);
        uint8_t val_source[10] = {};
        std::vector<wchar_t> mes(400, L'\0');
        int16_t state = 0;
        for (uint16_t mode = 1; mode <= 6; ++mode) {
            uint8_t result = 0xFF;
            code = hostkit::catch_seh([&] {
                result = h_.ryx.CalCompo(mode, compos.ref(), records.ref(), kEnglish, h_.tablib.ref(), 7, TabXMem.ref(),
                                         TabSource.ref(), reinterpret_cast<long double*>(val_source), TabX.ref(), 15,
                                         TabPrev.ref(), TabTemp.ref(), 0.0L, 25.0L, 0.000001L, 1, mes.data(), 399,
                                         nullptr, &state, nullptr, 0);
            });
            if (code != 0 || result != 0) return "CalCompo " + std::to_string(mode) + " raised " + hex(code);
        }
        ryx::TTabCompoOp op{};
        uint8_t result = 0xFF;
        code = hostkit::catch_seh([&] {
            result = h_.ryx.CalOpera(compos.ref(), records.ref(), TabX.ref(), TabXMem.ref(), kEnglish, h_.tablib.ref(),
                                     7, 0, &op, 15, 0, 0.0L, 0.0L, 0.000001L, nullptr, nullptr, nullptr, nullptr);
        });
        if (code != 0 || result != 0) return "CalOpera raised " + hex(code);
        return op.R == 0.01 ? "" : "CalOpera: another series resistance";
    }

    // The corner frequency as the number-text stand-in writes it.
    std::wstring number_text(long double value) const {
        using FloatToStrRyxFn = int32_t(__stdcall*)(long double, wchar_t*, int32_t);
        auto to_text =
            reinterpret_cast<FloatToStrRyxFn>(reinterpret_cast<void*>(GetProcAddress(h_.vardilo, "FloatToStrRyx")));
        std::vector<wchar_t> buffer(5001, L'\0');
        to_text(value, buffer.data(), 5000);
        return buffer.data();
    }

    TZonePar made_zone{};  // what the last MakeCompo wrote into its zone

private:
    Harness& h_;
};

// Writes the case's file into the harness's folder, or removes it for a missing file.
void install(Harness& h, const BadDatabase& c) {
    h.use_database_text(c.raw ? *c.raw : database_file(c.records, c.declared));
    if (c.missing) DeleteFileW((h.folder + L"\\DBAOp.xml").c_str());
}

class BadDatabases : public ::testing::Test {
protected:
    void SetUp() override { h.handshake(kEnglish); }
    Harness h;
};

TEST_F(BadDatabases, EveryExportAnswersByItsRulesAndNothingFaults) {
    const std::wstring identity = testkit::identity_line(h.ryx);
    std::printf("[ bad database ] %-30s %9s %6s %-11s %-11s %-11s %s\n", "case", "fields", "models", "MakeCompo",
                "DonneCompo", "InfoCompo", "simulation");
    for (const BadDatabase& c : bad_databases()) {
        SCOPED_TRACE(c.what);
        install(h, c);
        const Expected e = expected_for(c);
        const std::wstring catalogue = testkit::catalogue_text(e.names);
        Drive drive(h);
        std::vector<std::string> faults = {
            drive.catalogue(catalogue),
            drive.listing(testkit::listing_lines(catalogue), identity),
            drive.refresh(Refresh::Make, e),
            drive.refresh(Refresh::Change, e),
            drive.refresh(Refresh::Open, e),
            drive.refresh(Refresh::NumChg, e),
            drive.bitmap(e),
            drive.information(e),
        };
        const bool made = e.numeric_fields >= kModelFields && !e.list_error;
        if (made) faults.push_back(drive.simulation());  // on the zone that MakeCompo filled above
        for (const std::string& f : faults) EXPECT_EQ(f, "");
        EXPECT_TRUE(testkit::lock_is_free(h.ryx));
        EXPECT_TRUE(h.window.messages().empty());
        auto outcome = [&](bool answered, const char* answer) {
            return e.list_error == 0xC0000017u ? "no memory" : answered && !e.list_error ? answer : "range error";
        };
        std::printf("[ bad database ] %-30s %9d %6zu %-11s %-11s %-11s %s\n", c.what, e.numeric_fields, e.names.size(),
                    outcome(made, "zone"), outcome(e.numeric_fields >= 1, "bitmap"), outcome(made, "text"),
                    made ? "runs" : "-");
    }
    // A good database afterwards reads as ever.
    h.use_database({testkit::typical_model(L"X1")});
    EXPECT_EQ(Drive(h).catalogue(L"PAmpli Op;IX1;"), "");
}

// The file cut after every few bytes, as written and as a Windows editor saves it (byte-order
// mark, CR LF), with names of two- to four-byte characters: each cut is no database at all unless
// it keeps the whole document, and the catalogue and creation follow from that.
TEST_F(BadDatabases, TruncatedFilesReadAsNoDatabase) {
    const std::vector<std::wstring> names = {L"\u00B5A\u4E2D", L"\U0001F600x"};
    const std::string plain = testkit::database_xml({testkit::typical_model(names[0]), testkit::typical_model(names[1])});
    std::string saved = "\xEF\xBB\xBF";
    for (char c : plain) saved += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::vector<Record> records;
    for (const std::wstring& n : names) records.push_back({n.c_str(), typical_fields()});
    const Expected whole_database = expected_for(BadDatabase{"whole", std::nullopt, records, 21, 21});
    const Expected no_database = expected_for(BadDatabase{"cut", std::nullopt, {}, -1, 0});
    int cuts = 0;
    for (const std::string& file : {plain, saved}) {
        const size_t whole = file.rfind("</database>") + std::strlen("</database>");
        for (size_t length = 0; length <= file.size(); length += length < 80 || length + 80 > file.size() ? 1 : 5) {
            SCOPED_TRACE("cut after " + std::to_string(length) + " of " + std::to_string(file.size()) + " bytes");
            ++cuts;
            h.use_database_text(file.substr(0, length));
            const Expected& e = length >= whole ? whole_database : no_database;
            Drive drive(h);
            EXPECT_EQ(drive.catalogue(testkit::catalogue_text(e.names)), "");
            EXPECT_EQ(drive.refresh(Refresh::Make, e), "");
            EXPECT_TRUE(testkit::lock_is_free(h.ryx));
            if (HasFailure()) return;
        }
    }
    std::printf("[ truncated    ] %d cuts of a %zu-byte file and its Windows-saved form\n", cuts, plain.size());
}

// 10,000 records: every export reads the whole file at each call, the listing at each line.
TEST_F(BadDatabases, TenThousandRecordsWithinTheTimeBound) {
    constexpr int kRecords = 10000;
    std::vector<testkit::Model> models;
    std::vector<std::wstring> names;
    for (int k = 1; k <= kRecords; ++k) {
        wchar_t name[16];
        std::swprintf(name, 16, L"M%05d", k);
        names.push_back(name);
        models.push_back(testkit::typical_model(name));
        models.back().fields[1] = k;  // the record's own number in a field creation copies
    }
    h.use_database(models);

    using LoadDBFn = int32_t(__stdcall*)(const wchar_t*, int32_t*);
    using CloseDBFn = int32_t(__stdcall*)();
    auto load = reinterpret_cast<LoadDBFn>(reinterpret_cast<void*>(GetProcAddress(h.quenta, "LoadDB")));
    auto close = reinterpret_cast<CloseDBFn>(reinterpret_cast<void*>(GetProcAddress(h.quenta, "CloseDB")));
    // The first load reads the XML; later loads of the unchanged file reuse what it read.
    double load_ms[2] = {};
    for (double& ms : load_ms) {
        int32_t numeric = 0;
        const auto t = Clock::now();
        EXPECT_EQ(load(L"DBAOp.xml", &numeric), kRecords);
        ms = ms_since(t);
        close();
        EXPECT_EQ(numeric, kModelFields);
    }

    Drive drive(h);
    const std::wstring catalogue = testkit::catalogue_text(names);
    auto t = Clock::now();
    EXPECT_EQ(drive.catalogue(catalogue), "");
    const double catalogue_ms = ms_since(t);

    const std::vector<std::wstring> lines = testkit::listing_lines(catalogue);
    ASSERT_EQ(lines.size(), size_t{kRecords} + 1);
    t = Clock::now();
    EXPECT_EQ(drive.listing(lines, testkit::identity_line(h.ryx)), "");  // 5 lines
    const double line_ms = ms_since(t) / 5;

    // The last model: record 10,000, which carries 10000 in field 1.
    testkit::GuardedArray<AComposant> compos(1, Guard::After);
    std::memset(compos.bytes(0), 0, sizeof(AComposant));
    compos[0].RNumCompo = kRecords - 1;
    TZonePar zone{};
    hostkit::DelphiArray<double> simul(1);
    simul[0] = kTamb_C;
    t = Clock::now();
    EXPECT_EQ(h.ryx.MakeCompo(0, 0, compos.ref(), h.tablib.ref(), simul.ref(), &zone, kEnglish), 1);
    const double make_ms = ms_since(t);
    EXPECT_EQ(zone.Dpt[1], kRecords);
    GuardedText info(40, Guard::After, testkit::kTextFill);
    h.ryx.InfoCompo(0, 0, 0, compos.ref(), h.tablib.ref(), nullptr, info.data(), 40, kEnglish);
    EXPECT_EQ(info.text(), L"M10000; Fc=5Hz;");
    uint32_t handle = 0;
    h.ryx.DonneCompo(&handle, &compos[0], 0);
    EXPECT_NE(handle, 0u);
    h.ryx.SupImage(&handle);
    EXPECT_TRUE(testkit::lock_is_free(h.ryx));
    EXPECT_FALSE(h.db_open());

    std::printf("[ 10,000 records ] LoadDB %.0f ms first, %.1f ms again; GetCompo %.1f ms, PrintCompo %.1f ms a line, "
                "MakeCompo %.1f ms\n",
                load_ms[0], load_ms[1], catalogue_ms, line_ms, make_ms);
    RecordProperty("load_db_10000_first_ms", static_cast<int>(load_ms[0]));
}

// Names so long that the catalogue outgrows the listing's 300,000 characters: the listing ends
// with the last entry that is whole within them, then the identity line.
TEST_F(BadDatabases, ListingOfACatalogueBeyondItsScratchBuffer) {
    constexpr int kRecords = 10000;
    std::vector<testkit::Model> models;
    std::vector<std::wstring> names;
    for (int k = 1; k <= kRecords; ++k) {
        names.push_back(std::to_wstring(k) + std::wstring(40, L'w'));
        models.push_back(testkit::typical_model(names.back()));
    }
    h.use_database(models);
    const std::wstring catalogue = testkit::catalogue_text(names);
    ASSERT_GT(catalogue.size(), 300000u);
    const std::vector<std::wstring> lines = testkit::listing_lines(catalogue);
    ASSERT_LT(lines.size(), size_t{kRecords} + 1);
    Drive drive(h);
    EXPECT_EQ(drive.catalogue(catalogue), "");
    EXPECT_EQ(drive.listing(lines, testkit::identity_line(h.ryx)), "");
    EXPECT_TRUE(testkit::lock_is_free(h.ryx));
    std::printf("[ 10,000 long names ] catalogue %zu characters, listing %zu lines before the identity line\n",
                catalogue.size(), lines.size());
}

}  // namespace
