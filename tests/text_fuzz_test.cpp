// Seeded random texts against the text rules: values texts through CtlValCompo, and model names
// through the database stand-in into GetCompo, PrintCompo and InfoCompo. Every buffer touches an
// inaccessible page, so a character written or read beyond it faults at once; every result is
// compared with what the rule gives, worked out here independently of the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "seh.h"
#include "support/catalogue_oracle.h"
#include "support/guarded.h"
#include "support/harness.h"
#include "support/sweep.h"
#include "support/text_contents.h"

using testkit::Guard;
using testkit::GuardedText;
using testkit::Harness;
using testkit::hex;
using testkit::kRangeCheck;

namespace {

constexpr uint16_t kEnglish = 9;

// A fixed-seed source of choices; the seed and the case number go with every failure.
class Dice {
public:
    explicit Dice(uint32_t seed) : engine_(seed) {}
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine_); }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine_); }
    Guard side() { return below(4) == 0 ? Guard::Before : Guard::After; }

private:
    std::mt19937 engine_;
};

// Pieces that texts are made of: digits, separators, letters, other scripts, a surrogate pair,
// and lone halves of one.
const std::wstring kPieces[] = {L"0", L"7", L"42", L";", L";", L";", L"a", L"Z", L" ", L"\u00E9",
                                L"\u4E2D", L"\uFFFD", L"\U0001F600", L"\xD800", L"\xDC00", L"\xDBFF"};

std::wstring random_text(Dice& dice, int max_pieces) {
    std::wstring text;
    for (int n = dice.below(max_pieces + 1); n > 0; --n) text += kPieces[dice.below(std::size(kPieces))];
    return text;
}

// A text for a failure message: ASCII as it is, other characters as \xHHHH, runs of one
// character as c{count}.
std::string shown(const std::wstring& w) {
    std::string s;
    for (size_t k = 0, run; k < w.size(); k += run) {
        for (run = 1; k + run < w.size() && w[k + run] == w[k];) ++run;
        char piece[24];
        if (w[k] >= 32 && w[k] < 127) std::snprintf(piece, sizeof piece, "%c", static_cast<char>(w[k]));
        else std::snprintf(piece, sizeof piece, "\\x%04X", static_cast<unsigned>(w[k]));
        if (run >= 6) s += piece + ("{" + std::to_string(run) + "}");
        else for (size_t r = 0; r < run; ++r) s += piece;
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Values texts.

// The buffer after CtlValCompo, step by step as the rule reads: the first ValLen characters (the
// whole text when shorter, nothing when ValLen < 1) split at each ";"; the rest after the last ";"
// is no field. Without a field the buffer stays as it was; else the first field and its ";" are
// written within ValLen - 1 characters, each later one appended within ValLen characters, and the
// null follows. What lies behind that null is the host's and stays.
std::wstring checked_values(const std::wstring& buffer, int32_t ValLen) {
    const std::wstring text = buffer.substr(0, buffer.find(L'\0'));
    const std::wstring S = ValLen < 1 ? std::wstring() : text.substr(0, static_cast<size_t>(ValLen));
    std::vector<std::wstring> fields;
    for (size_t start = 0, end; (end = S.find(L';', start)) != std::wstring::npos; start = end + 1)
        fields.push_back(S.substr(start, end - start));
    if (fields.empty()) return buffer;
    std::wstring result = (fields[0] + L";").substr(0, static_cast<size_t>(ValLen - 1));
    for (size_t k = 1; k < fields.size(); ++k)
        result += (fields[k] + L";").substr(0, static_cast<size_t>(ValLen) - result.size());
    std::wstring after = buffer;
    after.replace(0, result.size() + 1, result + L'\0');
    return after;
}

// The properties that any rewriting must keep, checked on their own: a null inside the buffer,
// nothing longer than before, the text unchanged without a field, else a prefix of the original
// ending with a ";" (but for a single field cut at ValLen - 1) and nothing changed behind its null.
std::string broken_property(const std::wstring& before, const std::wstring& after, int32_t ValLen) {
    const size_t old_len = before.find(L'\0'), new_len = after.find(L'\0');
    if (new_len == std::wstring::npos) return "no null inside the buffer";
    if (new_len > old_len) return "longer than before";
    const std::wstring considered = before.substr(0, ValLen < 1 ? 0 : std::min<size_t>(ValLen, old_len));
    if (considered.find(L';') == std::wstring::npos) return after == before ? "" : "changed without a field";
    if (before.compare(0, new_len, after, 0, new_len) != 0) return "not a prefix of the original";
    const bool closed = new_len > 0 && after[new_len - 1] == L';';
    const bool single_field_cut = static_cast<int32_t>(new_len) == ValLen - 1 && considered.size() == size_t(ValLen) &&
                                  considered.find(L';') == considered.size() - 1;
    if (!closed && !single_field_cut) return "does not end with a closed field";
    if (after.compare(new_len + 1, std::wstring::npos, before, new_len + 1, std::wstring::npos) != 0)
        return "changed behind the null";
    return "";
}

int32_t random_ValLen(Dice& dice, int32_t length) {
    switch (dice.below(8)) {
        case 0: return dice.below(2) ? INT_MIN : -1 - dice.below(100);
        case 1: return dice.below(3);  // 0, 1, 2
        case 2: return length + dice.between(0, 3);
        case 3: return dice.below(2) ? INT_MAX : length + 1000;
        default: return dice.between(0, length + 2);
    }
}

TEST(TextFuzz, ValuesTextsKeepTheirCompleteFieldsWithinTheBuffer) {
    constexpr uint32_t kSeed = 20240611;
    constexpr int kCases = 4000;
    Harness h;
    h.handshake(kEnglish);
    Dice dice(kSeed);
    int failures = 0, rewritten = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < kCases && failures < 5; ++n) {
        const std::wstring text = random_text(dice, 14);
        const int32_t ValLen = random_ValLen(dice, static_cast<int32_t>(text.size()));
        const Guard side = dice.side();
        GuardedText buf(text.size() + 1, side, testkit::kTextFill);
        buf.set(text);
        const std::wstring before = testkit::contents(buf);
        const uint32_t code = hostkit::catch_seh(
            [&] { h.ryx.CtlValCompo(buf.data(), ValLen, 0x7777, kEnglish, nullptr, 0xAAAA, 0xBBBB); });
        const std::wstring after = testkit::contents(buf);
        const std::string property = broken_property(before, after, ValLen);
        rewritten += after != before;
        if (code != 0 || after != checked_values(before, ValLen) || !property.empty()) {
            ++failures;
            ADD_FAILURE() << "seed " << kSeed << " case " << n << ": \"" << shown(text) << "\" ValLen " << ValLen
                          << (side == Guard::After ? " (page after)" : " (page before)") << " -> exception "
                          << hex(code) << ", buffer \"" << shown(after) << "\", expected \""
                          << shown(checked_values(before, ValLen)) << "\" " << property;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(testkit::lock_is_free(h.ryx));
    EXPECT_TRUE(h.window.messages().empty());
    std::printf("[ values texts ] %d cases (%d rewritten), seed %u, %.2f s\n", kCases, rewritten, kSeed, seconds);
    ::testing::Test::RecordProperty("values_text_cases", kCases);
}

// ---------------------------------------------------------------------------------------------
// Model names.

// Names of the kinds that matter at the edges of the name buffer and of the catalogue's syntax.
std::wstring random_name(Dice& dice) {
    switch (dice.below(10)) {
        case 0: return L"";
        case 1: return std::wstring(126, L'N');
        case 2: return std::wstring(static_cast<size_t>(dice.between(127, 300)), L'L');
        case 3: return std::wstring(125, L'p') + L"\U0001F600";  // a pair that ends at character 127
        case 4: return std::wstring(124, L'q') + L"\U0001F600";  // a pair that ends at character 126
        case 5: return std::wstring(125, L'h') + L"\xD800";      // a lone high half at character 126
        case 6: return L"A;B" + random_text(dice, 3);
        default: {
            std::wstring name = random_text(dice, 12);
            if (dice.below(4) == 0) name += std::wstring(static_cast<size_t>(dice.between(100, 130)), L'x');
            return name;
        }
    }
}

// Capacities from -1 to a little beyond the whole text, the edges more often.
int32_t random_capacity(Dice& dice, size_t full) {
    const int32_t n = static_cast<int32_t>(full);
    switch (dice.below(5)) {
        case 0: return dice.between(-1, 3);
        case 1: return n + dice.between(0, 2);
        default: return dice.between(1, n + 2);
    }
}

using Ext10 = std::array<uint8_t, 10>;
constexpr uint8_t kCodeFill = 0x5C;

long double ext_value(const Ext10& e) {
    long double v = 0;
    std::memcpy(&v, e.data(), 10);
    return v;
}

class ModelNames : public ::testing::Test {
protected:
    void SetUp() override { h.handshake(kEnglish); }

    // One GetCompo call into a guarded buffer of `capacity`; the fault found, or "".
    std::string catalogue_call(const std::wstring& full, int32_t capacity, Guard side) {
        GuardedText buf(static_cast<size_t>(std::max(capacity, 0)), side, testkit::kTextFill);
        const uint32_t code = hostkit::catch_seh([&] { h.ryx.GetCompo(buf.data(), capacity, kEnglish, 0); });
        return text_fault(code, buf, capacity, full);
    }

    // One PrintCompo call for line `line`; `lines` are the lines before the identity line.
    std::string listing_call(const std::vector<std::wstring>& lines, const std::wstring& identity, int32_t line,
                             int32_t capacity, Guard side) {
        const int32_t N = static_cast<int32_t>(lines.size());
        GuardedText buf(static_cast<size_t>(std::max(capacity, 0)), side, testkit::kTextFill);
        testkit::Guarded<Ext10> code1(side), code2(side);
        testkit::Guarded<uint8_t> end_list(side);
        code1->fill(kCodeFill);
        code2->fill(kCodeFill);
        *end_list = 0x77;
        const uint32_t code = hostkit::catch_seh([&] {
            h.ryx.PrintCompo(nullptr, buf.data(), capacity, line, kEnglish, h.tablib.ref(),
                             reinterpret_cast<long double*>(code1.get()), reinterpret_cast<long double*>(code2.get()),
                             end_list.get(), 0);
        });
        if (line > N) {  // past the identity line: only the end flag
            if (code != 0) return "exception " + hex(code);
            if (*end_list != 1) return "no end of the listing";
            const bool codes_untouched = *code1 == *code2 && code1->at(0) == kCodeFill && code1->at(9) == kCodeFill;
            if (testkit::contents(buf) != std::wstring(buf.chars(), testkit::kTextFill) || !codes_untouched)
                return "wrote at the end of the listing";
            return "";
        }
        const std::string fault = text_fault(code, buf, capacity, line < N ? lines[line] : identity);
        if (!fault.empty() || capacity < 1) return fault;
        if (*end_list != 0) return "end flag set";
        if (ext_value(*code1) != (line == 0 ? -1.0L : 0.0L) || ext_value(*code2) != -1.0L) return "line codes";
        return "";
    }

    // One InfoCompo call for model `model`, whose whole information text is `full`.
    std::string info_call(const std::wstring& full, uint16_t model, int32_t capacity, Guard side) {
        testkit::GuardedArray<ryx::AComposant> compos(1, side);
        std::memset(compos.bytes(0), 0x5A, sizeof(ryx::AComposant));
        compos[0].RNumCompo = model;
        GuardedText buf(static_cast<size_t>(std::max(capacity, 0)), side, testkit::kTextFill);
        const uint32_t code = hostkit::catch_seh([&] {
            h.ryx.InfoCompo(0, 0, 0, compos.ref(), h.tablib.ref(), nullptr, buf.data(), capacity, kEnglish);
        });
        return text_fault(code, buf, capacity, full);
    }

    // A capacity below 1 is the range error with nothing written; else the text is `full` cut at
    // the capacity, with its null, and nothing changed behind it.
    static std::string text_fault(uint32_t code, const GuardedText& buf, int32_t capacity, const std::wstring& full) {
        if (capacity < 1) return code == kRangeCheck ? "" : "no range error but " + hex(code);
        if (code != 0) return "exception " + hex(code);
        const std::wstring expected = testkit::cut_to(full, capacity);
        if (buf.text() != expected) return "text \"" + shown(buf.text()) + "\"";
        const std::wstring behind = testkit::contents(buf).substr(expected.size() + 1);
        if (behind != std::wstring(behind.size(), testkit::kTextFill)) return "wrote behind the null";
        return "";
    }

    Harness h;
};

// The stand-in hands out names that no XML character data can carry, given as code units.
TEST_F(ModelNames, DatabaseServesNamesThatXmlCannotCarry) {
    const std::wstring names[] = {L"\xD800", L"a\xDC00z", L"\xDBFF\xD800", L"tab\there", L"\uFFFE", L"ok\U0001F600"};
    std::vector<testkit::Model> models;
    for (const std::wstring& n : names) models.push_back(testkit::typical_model(n));
    h.use_database(models);
    using LoadDBFn = int32_t(__stdcall*)(const wchar_t*, int32_t*);
    using ReadPCharDBFn = int32_t(__stdcall*)(int32_t, int32_t, void*);
    auto load = reinterpret_cast<LoadDBFn>(reinterpret_cast<void*>(GetProcAddress(h.quenta, "LoadDB")));
    auto read = reinterpret_cast<ReadPCharDBFn>(reinterpret_cast<void*>(GetProcAddress(h.quenta, "ReadPCharDB")));
    int32_t numeric = 0;
    ASSERT_EQ(load(L"DBAOp.xml", &numeric), static_cast<int32_t>(std::size(names)));
    for (size_t k = 0; k < std::size(names); ++k) {
        wchar_t buffer[128] = {};
        read(static_cast<int32_t>(k + 1), 1, buffer);
        EXPECT_EQ(std::wstring(buffer), names[k]) << shown(names[k]);
    }
    h.use_database_text("<database><record><text n=\"1\" utf16=\"00410\"/></record></database>");
    EXPECT_EQ(load(L"DBAOp.xml", &numeric), 0) << "a code unit of five digits";
    h.use_database_text("<database><record><text n=\"1\" utf16=\"00G1\"/></record></database>");
    EXPECT_EQ(load(L"DBAOp.xml", &numeric), 0) << "no hex digit";
}

// A ";" inside a name is taken as the database returns it: the catalogue has no escaping, so the
// name reads as two entries there, and the listing, which splits the catalogue at every ";" and
// drops the first character of each entry, shows "ab" and then "d" for "ab;cd". This is what the
// rules give, not a fault: nothing is written outside the buffers and every text stays whole.
TEST_F(ModelNames, SemicolonInsideANameSplitsTheCatalogueEntry) {
    h.use_database({testkit::typical_model(L"ab;cd")});
    const std::wstring identity = testkit::identity_line(h.ryx);
    EXPECT_EQ(catalogue_call(L"PAmpli Op;Iab;cd;", 40, Guard::After), "");
    const std::vector<std::wstring> lines = {L"Components RyxAop: Ampli Op:", L"ab", L"d"};
    EXPECT_EQ(testkit::listing_lines(L"PAmpli Op;Iab;cd;"), lines);
    for (int32_t line = 0; line <= 4; ++line)
        EXPECT_EQ(listing_call(lines, identity, line, 60, Guard::After), "") << line;
    EXPECT_EQ(info_call(L"ab;cd; Fc=5Hz;", 0, 40, Guard::After), "");
}

// Random databases of random names; every export's text is the rule's text cut at the capacity.
TEST_F(ModelNames, CatalogueListingAndInformationStayWithinTheirBuffers) {
    constexpr uint32_t kSeed = 7031;
    constexpr int kDatabases = 250;
    Dice dice(kSeed);
    const std::wstring identity = testkit::identity_line(h.ryx);
    int calls = 0, failures = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int d = 0; d < kDatabases && failures < 5; ++d) {
        std::vector<std::wstring> names;
        std::vector<testkit::Model> models;
        for (int m = dice.between(1, 5); m > 0; --m) {
            names.push_back(random_name(dice));
            models.push_back(testkit::typical_model(names.back()));  // 1 MHz over 200 V/mV: 5 Hz
        }
        h.use_database(models);
        const std::wstring catalogue = testkit::catalogue_text(names);
        const std::vector<std::wstring> lines = testkit::listing_lines(catalogue);
        auto report = [&](const char* what, int32_t arg, int32_t capacity, const std::string& fault) {
            ++failures;
            std::string db;
            for (const std::wstring& n : names) db += " \"" + shown(n) + "\"";
            ADD_FAILURE() << "seed " << kSeed << " database " << d << " {" << db << " } " << what << " " << arg
                          << " capacity " << capacity << ": " << fault;
        };
        for (int k = 0; k < 8; ++k, ++calls) {
            const int32_t capacity = random_capacity(dice, catalogue.size());
            const std::string fault = catalogue_call(catalogue, capacity, dice.side());
            if (!fault.empty()) report("GetCompo", 0, capacity, fault);
        }
        for (int32_t line = 0; line <= static_cast<int32_t>(lines.size()) + 1; ++line, ++calls) {
            const size_t full = line < static_cast<int32_t>(lines.size()) ? lines[line].size() : identity.size();
            const int32_t capacity = random_capacity(dice, full);
            const std::string fault = listing_call(lines, identity, line, capacity, dice.side());
            if (!fault.empty()) report("PrintCompo line", line, capacity, fault);
        }
        for (size_t m = 0; m < names.size(); ++m, ++calls) {
            const std::wstring full = testkit::served_name(names[m]) + L"; Fc=5Hz;";
            const int32_t capacity = random_capacity(dice, full.size());
            const std::string fault = info_call(full, static_cast<uint16_t>(m), capacity, dice.side());
            if (!fault.empty()) report("InfoCompo model", static_cast<int32_t>(m), capacity, fault);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(testkit::lock_is_free(h.ryx));
    EXPECT_FALSE(h.db_open());
    EXPECT_TRUE(h.window.messages().empty());
    std::printf("[ model names  ] %d databases, %d calls, seed %u, %.2f s\n", kDatabases, calls, kSeed, seconds);
    ::testing::Test::RecordProperty("model_name_calls", calls);
}

}  // namespace
