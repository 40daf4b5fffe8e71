// The calls made while a person works: placing a component, listing the catalogue, printing the
// listing, checking a values text. Their floor is the lock plus the database stand-in's own time
// for the same reads.
#include <cstdint>
#include <string>
#include <vector>

#include "database_reads.h"
#include "rows.h"

namespace bench {

namespace {

constexpr double kCatalogueGoal = 1.2;
constexpr uint16_t kEnglish = 9;
constexpr int kLargeDatabase = 1000;
constexpr int kListedDatabase = 100;
constexpr int kValueFields = 200;
constexpr int kPlacedModel = kLargeDatabase / 2;
constexpr int kListingRounds = 3;  // a listing lasts about a second

std::vector<hostkit::Model> models(int count) {
    std::vector<hostkit::Model> m;
    for (int k = 0; k < count; ++k) m.push_back(hostkit::typical_model(L"RYX" + std::to_wstring(1000 + k)));
    return m;
}

// A values text of `fields` fields, each closed by ";": the check leaves it as it is.
std::wstring values_text(int fields) {
    const wchar_t* const kValues[] = {L"4.7k", L"100n", L"15", L"-15", L"2.2u", L"0", L"1Meg", L"330"};
    std::wstring text;
    for (int k = 0; k < fields; ++k) text += std::wstring(kValues[k % 8]) + L";";
    return text;
}

struct Catalogue {
    hostkit::HostSetup& h;
    DatabaseReads db{h.quenta};
    hostkit::DelphiArray<ryx::AComposant> tabcompo{1};
    hostkit::DelphiArray<double> tabsimul{1};
    ryx::TZonePar zone{};
    std::vector<wchar_t> list = std::vector<wchar_t>(65536);
    wchar_t line[256] = {};
    hostkit::Ext code1 = 0, code2 = 0;
    std::wstring values = values_text(kValueFields);
    std::vector<wchar_t> value_buffer = std::vector<wchar_t>(values.begin(), values.end());

    explicit Catalogue(hostkit::HostSetup& harness) : h(harness) {
        tabsimul[0] = 25;
        tabcompo[0].RNumCompo = kPlacedModel;
        value_buffer.push_back(0);
    }

    auto make_compo(const hostkit::RyxAop& d, bool with_reads) {
        return [this, fn = d.MakeCompo, with_reads] {
            fn(0, 0, tabcompo.ref(), h.tablib.ref(), tabsimul.ref(), &zone, kEnglish);
            if (with_reads) db.model(kPlacedModel + 1);
        };
    }
    auto get_compo(const hostkit::RyxAop& d, bool with_reads) {
        return [this, fn = d.GetCompo, with_reads] {
            fn(list.data(), static_cast<int32_t>(list.size()), kEnglish, 0);
            if (with_reads) db.catalogue();
        };
    }
    // Line n of the listing, and the floor's line n: the lock and the catalogue read that the
    // listing makes at every call.
    auto listing_line(const hostkit::RyxAop& d, bool with_reads) {
        return [this, fn = d.PrintCompo, with_reads](int32_t n) {
            uint8_t end = 0;
            fn(nullptr, line, 256, n, kEnglish, h.tablib.ref(), &code1, &code2, &end, 0);
            if (with_reads) db.catalogue();
        };
    }
    // The lines asked for by a host that lists them all: from 0 until the library marks the end.
    int listing_calls() {
        int calls = 0;
        for (uint8_t end = 0; !end; ++calls)
            h.ryx.PrintCompo(nullptr, line, 256, calls, kEnglish, h.tablib.ref(), &code1, &code2, &end, 0);
        return calls;
    }
    auto ctl_val_compo(const hostkit::RyxAop& d) {
        return [this, fn = d.CtlValCompo] {
            fn(value_buffer.data(), static_cast<int32_t>(value_buffer.size() - 1), 0, kEnglish, tabcompo.ref(), 0, 0);
        };
    }
};

}  // namespace

std::vector<CallRow> catalogue_rows(hostkit::HostSetup& h, const hostkit::RyxAop& floor) {
    Catalogue c(h);
    const hostkit::RyxAop& lib = h.ryx;
    const std::string large = std::to_string(kLargeDatabase) + " models";
    std::vector<CallRow> rows;
    h.use_database(models(kLargeDatabase));
    rows.push_back(timed_row("MakeCompo, database of " + large, kCatalogueGoal, c.make_compo(lib, false),
                             c.make_compo(floor, true)));
    rows.push_back(
        timed_row("GetCompo, database of " + large, kCatalogueGoal, c.get_compo(lib, false), c.get_compo(floor, true)));
    h.use_database(models(kListedDatabase));
    const int calls = c.listing_calls();
    const PairTiming listing =
        time_steps_in_turn(c.listing_line(lib, false), c.listing_line(floor, true), calls, kListingRounds);
    rows.push_back(CallRow{"PrintCompo, whole listing of " + std::to_string(kListedDatabase) + " models", listing.a_ns,
                           listing.b_ns, listing.ratio, kCatalogueGoal});
    rows.push_back(timed_row("CtlValCompo, " + std::to_string(kValueFields) + " fields", 0, c.ctl_val_compo(lib),
                             c.ctl_val_compo(floor)));
    return rows;
}

}  // namespace bench
