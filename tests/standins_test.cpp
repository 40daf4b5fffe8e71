// The host kit's companion stand-ins: the database library (quenta*.dll) on small fixtures and on
// the shipped DBAOp.xml, the number-text library (vardilo*.dll), and the variants that each lack
// one operation.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace {

class Dll {
public:
    explicit Dll(const wchar_t* name) : module(LoadLibraryW(name)) {}
    ~Dll() {
        if (module) FreeLibrary(module);
    }
    Dll(const Dll&) = delete;
    Dll& operator=(const Dll&) = delete;

    template <class F>
    F get(const char* name) const {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
    bool has(const char* name) const { return GetProcAddress(module, name) != nullptr; }

    HMODULE module;
};

using LoadDBFn = int32_t(__stdcall*)(const wchar_t*, int32_t*);
using ReadPCharDBFn = int32_t(__stdcall*)(int32_t, int32_t, void*);
using ReadNumDBFn = int32_t(__stdcall*)(int32_t, double*, int32_t);
using CloseDBFn = int32_t(__stdcall*)();
using SetDBFolderFn = void(__stdcall*)(const wchar_t*);
using DBCallCountFn = int32_t(__stdcall*)(int32_t);
using DBIsOpenFn = int32_t(__stdcall*)();
using FloatToStrRyxFn = int32_t(__stdcall*)(long double, wchar_t*, int32_t);
using StrRyxToFloatFn = long double(__stdcall*)(const wchar_t*);

constexpr uint8_t kUntouched = 0xAA;
constexpr double kNotWritten = -777.0;

// Two records. Record 1 has a field beyond the declared count (5) and a <num> nested in an
// unknown element, which must not count; record 2 has only numeric field 2.
const char* const kFixture =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!-- two models -->\n"
    "<database numeric=\"3\">\n"
    "  <record>\n"
    "    <text n=\"1\">LM741</text>\n"
    "    <text n=\"2\">A &amp; B \xC2\xB5</text>\n"
    "    <num n=\"0\">1</num>\n"
    "    <num n=\"1\"> -0.5 </num>\n"
    "    <num n=\"2\">1e-12</num>\n"
    "    <num n=\"5\">7</num>\n"
    "    <note>ignored <num n=\"0\">99</num></note>\n"
    "  </record>\n"
    "  <record>\n"
    "    <num n=\"2\">2.5E3</num>\n"
    "  </record>\n"
    "</database>\n";

class DatabaseStandIn : public ::testing::Test {
protected:
    DatabaseStandIn() {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        folder = std::wstring(tmp) + L"standins-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    ~DatabaseStandIn() override {
        if (CloseDB) CloseDB();
        DeleteFileW(file().c_str());
        RemoveDirectoryW(folder.c_str());
    }
    void SetUp() override {
        ASSERT_TRUE(LoadDB && ReadPCharDB && ReadNumDB && CloseDB && SetDBFolder && DBCallCount && DBIsOpen);
        SetDBFolder(folder.c_str());
    }

    std::wstring file() const { return folder + L"\\DBAOp.xml"; }

    // Writes `xml` as DBAOp.xml into the test's folder and loads it: the record count; the
    // numeric field count into `numeric`.
    int32_t load(const std::string& xml, int32_t& numeric) {
        FILE* f = _wfopen(file().c_str(), L"wb");
        fwrite(xml.data(), 1, xml.size(), f);
        fclose(f);
        numeric = -1;
        return LoadDB(L"DBAOp.xml", &numeric);
    }
    int32_t load(const std::string& xml) {
        int32_t numeric;
        return load(xml, numeric);
    }

    // Text field `field` of `record` as the buffer holds it, or "<untouched>" when no byte of
    // the buffer changed.
    std::wstring text(int32_t record, int32_t field) {
        uint8_t buffer[255];
        std::memset(buffer, kUntouched, sizeof buffer);
        ReadPCharDB(record, field, buffer);
        if (std::all_of(buffer, buffer + sizeof buffer, [](uint8_t b) { return b == kUntouched; }))
            return L"<untouched>";
        std::wstring s(127, L'\0');
        std::memcpy(&s[0], buffer, 254);
        return s.substr(0, s.find(L'\0'));
    }

    // Numeric fields 0..highest of `record`, kNotWritten where nothing was written; one element
    // more than asked, to catch a write past the end.
    std::vector<double> numbers(int32_t record, int32_t highest) {
        std::vector<double> v(static_cast<size_t>(highest < 0 ? 0 : highest) + 2, kNotWritten);
        ReadNumDB(record, v.data(), highest);
        return v;
    }

    Dll dll{L"quenta.dll"};
    LoadDBFn LoadDB = dll.get<LoadDBFn>("LoadDB");
    ReadPCharDBFn ReadPCharDB = dll.get<ReadPCharDBFn>("ReadPCharDB");
    ReadNumDBFn ReadNumDB = dll.get<ReadNumDBFn>("ReadNumDB");
    CloseDBFn CloseDB = dll.get<CloseDBFn>("CloseDB");
    SetDBFolderFn SetDBFolder = dll.get<SetDBFolderFn>("SetDBFolder");
    DBCallCountFn DBCallCount = dll.get<DBCallCountFn>("DBCallCount");
    DBIsOpenFn DBIsOpen = dll.get<DBIsOpenFn>("DBIsOpen");
    std::wstring folder;
};

// The fixture as written, and as a Windows editor saves it: byte-order mark, CR LF line ends.
std::string windows_saved(const std::string& xml) {
    std::string out = "\xEF\xBB\xBF";
    for (char c : xml) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

TEST_F(DatabaseStandIn, ReadsTextsAndNumbersOfTheFixture) {
    for (const std::string& xml : {std::string(kFixture), windows_saved(kFixture)}) {
        int32_t numeric;
        ASSERT_EQ(load(xml, numeric), 2);
        EXPECT_EQ(numeric, 3);
        EXPECT_EQ(text(1, 1), L"LM741");
    }
    int32_t numeric;
    ASSERT_EQ(load(kFixture, numeric), 2);
    EXPECT_EQ(numeric, 3);
    EXPECT_EQ(DBIsOpen(), 1);

    EXPECT_EQ(text(1, 1), L"LM741");
    EXPECT_EQ(text(1, 2), L"A & B \u00B5");
    const double N = kNotWritten;
    EXPECT_EQ(numbers(1, 5), (std::vector<double>{1, -0.5, 1e-12, N, N, 7, N}));
    EXPECT_EQ(numbers(1, 1), (std::vector<double>{1, -0.5, N}));
    EXPECT_EQ(numbers(2, 2), (std::vector<double>{N, N, 2500, N}));

    CloseDB();
    EXPECT_EQ(DBIsOpen(), 0);
    EXPECT_EQ(text(1, 1), L"<untouched>");
    EXPECT_EQ(numbers(1, 2), (std::vector<double>{N, N, N, N}));
}

// Numbers written with 17 significant digits, as the test harness writes them, come back as the
// very same doubles, across the whole range.
TEST_F(DatabaseStandIn, NumbersComeBackBitForBit) {
    std::vector<double> values = {0.1, 1.4e-12, 2e-8, 0.001, -0.5, 1e-300, 4.9406564584124654e-324,
                                  2.2250738585072014e-308, 1.7976931348623157e308, 0.0, 123456789012345678.0};
    uint64_t x = 88172645463325252ull;  // xorshift: random bit patterns of finite doubles
    while (values.size() < 2000) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        double d;
        std::memcpy(&d, &x, sizeof d);
        if (std::isfinite(d)) values.push_back(d);
    }
    std::ostringstream xml;
    xml.imbue(std::locale::classic());
    xml.precision(17);
    xml << "<database><record>";
    for (size_t k = 0; k < values.size(); ++k) xml << "<num n=\"" << k << "\">" << values[k] << "</num>";
    xml << "</record></database>";
    int32_t numeric;
    ASSERT_EQ(load(xml.str(), numeric), 1);
    ASSERT_EQ(numeric, static_cast<int32_t>(values.size()));
    std::vector<double> read(values.size(), kNotWritten);
    ReadNumDB(1, read.data(), numeric - 1);
    int wrong = 0;
    for (size_t k = 0; k < values.size(); ++k)
        if (std::memcmp(&read[k], &values[k], sizeof(double)) != 0 && wrong++ < 5)
            ADD_FAILURE() << std::setprecision(17) << values[k] << " came back as " << read[k];
    EXPECT_EQ(wrong, 0);
}

TEST_F(DatabaseStandIn, OutOfRangeReadsFillNothing) {
    ASSERT_EQ(load(kFixture), 2);
    const struct {
        int32_t record, field;
    } texts[] = {{0, 1}, {3, 1}, {-1, 1}, {1, 0}, {1, 3}, {2, 1}};
    for (const auto& c : texts) EXPECT_EQ(text(c.record, c.field), L"<untouched>") << c.record << "/" << c.field;

    const double N = kNotWritten;
    const struct {
        int32_t record, highest;
    } reads[] = {{0, 2}, {3, 2}, {-5, 2}, {1, -1}};
    for (const auto& c : reads) {
        std::vector<double> v(4, N);
        ReadNumDB(c.record, v.data(), c.highest);
        EXPECT_EQ(v, (std::vector<double>{N, N, N, N})) << c.record << "/" << c.highest;
    }
}

TEST_F(DatabaseStandIn, CutsLongTextsAt126CharactersWithinTheBuffer) {
    const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600, a surrogate pair in UTF-16
    const struct {
        std::string name;
        std::wstring expected;
    } cases[] = {
        {std::string(126, 'a'), std::wstring(126, L'a')},
        {std::string(200, 'b'), std::wstring(126, L'b')},
        // A pair that would end at character 127 is left out whole.
        {std::string(125, 'c') + smile, std::wstring(125, L'c')},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(load("<database><record><text n=\"1\">" + c.name + "</text></record></database>"), 1);
        uint8_t buffer[256];
        std::memset(buffer, kUntouched, sizeof buffer);
        ReadPCharDB(1, 1, buffer);
        std::wstring got(128, L'\0');
        std::memcpy(&got[0], buffer, 256);
        EXPECT_EQ(got.substr(0, got.find(L'\0')), c.expected);
        EXPECT_EQ(buffer[254], kUntouched) << "wrote past the 255-byte buffer";
    }
}

TEST_F(DatabaseStandIn, CountsNumericFieldsWhenTheRootDoesNotDeclareThem) {
    int32_t numeric;
    ASSERT_EQ(load("<database><record><num n=\"4\">1</num></record><record><num n=\"9\">1</num></record>"
                   "<record/></database>",
                   numeric),
              3);
    EXPECT_EQ(numeric, 10);
    ASSERT_EQ(load("<database><record><text n=\"1\">X</text></record></database>", numeric), 1);
    EXPECT_EQ(numeric, 0);
}

TEST_F(DatabaseStandIn, BrokenFilesGiveNoRecordsAndALaterLoadWorks) {
    const struct {
        const char* what;
        std::string xml;
    } cases[] = {
        {"empty file", ""},
        {"not XML", "LM741;1;0.5"},
        {"cut off inside an element", "<database numeric=\"21\"><record><text n=\"1\">A</text>"},
        {"root never closed", "<database>\n  <record><text n=\"1\">A</text></record>\n"},
        {"root never closed after an empty element", "<database><record/>"},
        {"mismatched end tag", "<database><record></text></database>"},
        {"root is no database", "<models><record><text n=\"1\">A</text></record></models>"},
        {"decimal comma", "<database><record><num n=\"0\">1,5</num></record></database>"},
        {"field without a number", "<database><record><num>1</num></record></database>"},
        {"numeric count is no count", "<database numeric=\"x\"><record/></database>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(load(kFixture), 2);
        int32_t numeric;
        EXPECT_EQ(load(c.xml, numeric), 0);
        EXPECT_EQ(numeric, 0);
        EXPECT_EQ(DBIsOpen(), 0);
        EXPECT_EQ(text(1, 1), L"<untouched>") << "the previous data is still there";
    }
    DeleteFileW(file().c_str());
    int32_t numeric = -1;
    EXPECT_EQ(LoadDB(L"DBAOp.xml", &numeric), 0) << "missing file";
    EXPECT_EQ(numeric, 0);
    EXPECT_EQ(load(kFixture), 2);
    EXPECT_EQ(text(1, 1), L"LM741");
}

TEST_F(DatabaseStandIn, LoadWithoutCloseReplacesTheData) {
    ASSERT_EQ(load(kFixture), 2);
    ASSERT_EQ(load("<database><record><text n=\"1\">TL071</text></record></database>"), 1);
    EXPECT_EQ(text(1, 1), L"TL071");
    EXPECT_EQ(text(2, 1), L"<untouched>");
}

TEST_F(DatabaseStandIn, CountsEachOperation) {
    ASSERT_EQ(load(kFixture), 2);
    double v[3];
    uint8_t buffer[255];
    const struct {
        int32_t op;
        std::function<void()> call;
    } ops[] = {
        {0, [&] { LoadDB(L"DBAOp.xml", nullptr); }},
        {1, [&] { ReadPCharDB(1, 1, buffer); }},
        {2, [&] { ReadNumDB(1, v, 2); }},
        {3, [&] { CloseDB(); }},
    };
    for (const auto& o : ops) {
        int32_t before[4];
        for (int32_t k = 0; k < 4; ++k) before[k] = DBCallCount(k);
        o.call();
        for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(DBCallCount(k) - before[k], k == o.op ? 1 : 0) << o.op << " " << k;
    }
}

TEST_F(DatabaseStandIn, ShippedDatabaseHoldsTenModelsWithAll21Fields) {
    SetDBFolder(nullptr);  // the program's folder, where the build puts DBAOp.xml
    int32_t numeric = -1;
    int32_t records = LoadDB(L"DBAOp.xml", &numeric);
    ASSERT_GE(records, 10);
    EXPECT_EQ(numeric, 21);
    bool has_quad = false;
    for (int32_t r = 1; r <= records; ++r) {
        std::wstring name = text(r, 1);
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        EXPECT_FALSE(name.empty() || name == L"<untouched>" || name.size() > 126);
        EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](wchar_t c) { return c > 32 && c < 127; }));
        std::vector<double> v = numbers(r, 20);
        EXPECT_EQ(std::count(v.begin(), v.begin() + 21, kNotWritten), 0) << "a field is missing";
        EXPECT_TRUE(v[0] == 1 || v[0] == 14) << "bitmap " << v[0];
        EXPECT_GT(v[8], 0) << "the pole capacitance divides by the output resistance";
        EXPECT_GT(v[11], 0) << "the corner frequency divides by the gain";
        has_quad |= v[0] == 14;
    }
    EXPECT_TRUE(has_quad);
}

// --- number-text stand-in ---

class NumberTextStandIn : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FloatToStrRyx && StrRyxToFloat); }

    std::wstring format(long double value, int32_t length = 63) {
        wchar_t buffer[64];
        std::fill(buffer, buffer + 64, L'#');
        FloatToStrRyx(value, buffer, length);
        return std::wstring(buffer, std::find(buffer, buffer + 64, L'\0'));
    }

    Dll dll{L"vardilo.dll"};
    FloatToStrRyxFn FloatToStrRyx = dll.get<FloatToStrRyxFn>("FloatToStrRyx");
    StrRyxToFloatFn StrRyxToFloat = dll.get<StrRyxToFloatFn>("StrRyxToFloat");
};

TEST_F(NumberTextStandIn, FormatsInEngineeringNotationAndReadsItBack) {
    const long double inf = INFINITY;
    const struct {
        long double value;
        const wchar_t* text;
    } cases[] = {
        {5, L"5"},         {4700, L"4.7k"},     {1e-7L, L"100n"},    {1.5, L"1.5"},     {0, L"0"},
        {-0.0022L, L"-2.2m"}, {1e6, L"1M"},     {3.3e-6L, L"3.3u"},  {2.2e9L, L"2.2G"}, {10e12L, L"10T"},
        {1e-12L, L"1p"},   {999, L"999"},       {0.1L, L"100m"},     {12345, L"12.35k"}, {999.96L, L"1k"},
        {1.5e-15L, L"1.5e-15"}, {2e18L, L"2e18"}, {inf, L"Inf"},     {-inf, L"-Inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format(c.value), c.text) << static_cast<double>(c.value);
        EXPECT_EQ(format(StrRyxToFloat(c.text)), c.text) << "round trip";
    }
    EXPECT_EQ(format(NAN), L"NaN");
}

TEST_F(NumberTextStandIn, FormatsWithinTheGivenLength) {
    EXPECT_EQ(format(-0.0022L, 3), L"-2.");
    EXPECT_EQ(format(4700, 0), L"");
}

TEST_F(NumberTextStandIn, ReadsNumbersInExtendedPrecision) {
    const struct {
        const wchar_t* text;
        long double value;
    } cases[] = {
        {L"4.7k", 4700},          {L"100n", 100e-9L}, {L"1.5", 1.5},       {L"2.2u", 2.2e-6L},
        {L"10\u00B5", 10e-6L},    {L"1e3", 1000},     {L"-3.3", -3.3L},    {L"1M", 1e6},
        {L"1m", 1e-3L},           {L"  4.7k\t", 4700}, {L"+.5", 0.5},      {L"0.1", 0.1L},
        {L"2.5E-3k", 2.5},        {L"-Inf", -INFINITY},
        // A value field holds 16 characters, null-terminated only when shorter: the next field's
        // text right after a full one is not read.
        {L"0000000000004.7k999", 4700},
    };
    for (const auto& c : cases) EXPECT_EQ(StrRyxToFloat(c.text), c.value) << std::wstring(c.text).c_str();
    for (const wchar_t* no_number : {L"", L"  ", L"abc", L"1.2.3", L"k", L"4.7kk", L"4.7 k", L"1e", L"--1", L"."})
        EXPECT_TRUE(std::isnan(StrRyxToFloat(no_number))) << no_number;
    EXPECT_TRUE(std::isnan(StrRyxToFloat(nullptr)));
}

TEST_F(NumberTextStandIn, KeepsExtendedPrecisionAndTheCallersControlWord) {
    // A caller at 53-bit precision, as programs built with MSVC run.
    const uint16_t double_precision = 0x027F;
    uint16_t saved, after;
    __asm__ __volatile__("fnstcw %0" : "=m"(saved) : : "memory");
    __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(double_precision) : "memory");
    long double tenth = StrRyxToFloat(L"0.1");
    __asm__ __volatile__("fnstcw %0" : "=m"(after) : : "memory");
    __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(saved) : "memory");
    EXPECT_EQ(after, double_precision);
    EXPECT_EQ(tenth, 0.1L);
    EXPECT_NE(tenth, static_cast<long double>(0.1));
}

// --- variants ---

TEST(CompanionVariants, EachLacksExactlyItsOperation) {
    const std::vector<const char*> database = {"LoadDB", "ReadPCharDB", "ReadNumDB", "CloseDB"};
    const std::vector<const char*> number_text = {"FloatToStrRyx", "StrRyxToFloat"};
    const struct {
        const wchar_t* dll;
        const std::vector<const char*>* family;
        const char* missing;  // null: the full library
    } cases[] = {
        {L"quenta.dll", &database, nullptr},
        {L"quenta-no-LoadDB.dll", &database, "LoadDB"},
        {L"quenta-no-ReadPCharDB.dll", &database, "ReadPCharDB"},
        {L"quenta-no-ReadNumDB.dll", &database, "ReadNumDB"},
        {L"quenta-no-CloseDB.dll", &database, "CloseDB"},
        {L"vardilo.dll", &number_text, nullptr},
        {L"vardilo-no-FloatToStrRyx.dll", &number_text, "FloatToStrRyx"},
        {L"vardilo-no-StrRyxToFloat.dll", &number_text, "StrRyxToFloat"},
    };
    for (const auto& c : cases) {
        Dll dll(c.dll);
        ASSERT_NE(dll.module, nullptr) << std::wstring(c.dll).c_str();
        for (const char* op : *c.family)
            EXPECT_EQ(dll.has(op), !c.missing || std::strcmp(op, c.missing) != 0)
                << std::wstring(c.dll).c_str() << " " << op;
        if (c.family == &database) {
            for (const char* extra : {"SetDBFolder", "DBCallCount", "DBIsOpen"})
                EXPECT_TRUE(dll.has(extra)) << std::wstring(c.dll).c_str() << " " << extra;
        }
    }
}

}  // namespace
