#include <windows.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "commands.h"
#include "output/console.h"
#include "util/numbers.h"
#include "library/opamp_bank.h"
#include "util/text_codec.h"
#include "library/facts.h"

namespace ryxhost {

namespace {

std::string bitmap_size(uint32_t handle) {
    BITMAP bm{};
    if (!handle || !GetObjectW(reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(handle)), sizeof bm, &bm)) return "none";
    return std::to_string(bm.bmWidth) + " x " + std::to_string(bm.bmHeight) + " pixels";
}

}  // namespace

void show_channel_texts(Session& session) {
    for (const std::wstring& t : session.take_channel_texts()) print_err("library message: " + utf8(t) + "\n");
}

int list_command(Session& session) {
    const std::vector<std::wstring> models = session.model_names();
    print_out("Family: " + utf8(session.family_name()) + "\n");
    print_out("Models (" + std::to_string(models.size()) + "):\n");
    for (size_t k = 0; k < models.size(); ++k)
        print_out("  " + std::to_string(k) + "\t" + utf8(models[k]) + "\n");
    print_out("\nListing:\n");
    for (const std::wstring& line : session.listing()) print_out("  " + utf8(line) + "\n");
    show_channel_texts(session);
    return kOk;
}

int models_command(Session& session) {
    const std::vector<std::wstring> names = session.model_names();
    // Each record checked before its figures are shown: an unusable one makes the exit code 2.
    bool unusable = false;
    for (const std::wstring& name : names) {
        const ModelProblems& p = session.model_problems(utf8(name));
        for (const std::string& e : p.errors) print_err("Error: " + e + "\n");
        for (const std::string& w : p.warnings) print_err("Warning: " + w + "\n");
        unusable = unusable || !p.errors.empty();
    }
    // Placed in banks of as many as one bank numbers, so that every model of a large database is shown.
    std::vector<std::unique_ptr<OpAmpBank>> banks;
    for (size_t first = 0; first < names.size(); first += kMostOpAmps) {
        std::vector<OpAmpPlacement> placements;
        for (size_t k = first; k < names.size() && k < first + kMostOpAmps; ++k) placements.push_back({static_cast<int>(k), kSignalAndSupplyPins});
        banks.push_back(std::make_unique<OpAmpBank>(session, placements));
        banks.back()->expand();
    }
    // Each column: heading, then one text per model; widths follow the widest text.
    std::vector<std::vector<std::string>> table = {{"model"}, {"A0"}, {"GBW"}, {"Fc"}, {"0 dB"}, {"slew rate"},
                                                   {"Vos"},        {"Ib"}, {"Vsat"}, {"Rout"},    {"supply"}};
    for (size_t k = 0; k < names.size(); ++k) {
        OpAmpBank& bank = *banks[k / kMostOpAmps];
        const ryx::TZonePar& z = bank.zone(k % kMostOpAmps);
        const ModelFigures zone = model_figures(z);
        const ModelFigures m = group_figures(z, &bank.tabrcompo[OpAmpBank::first_record(k % kMostOpAmps)]);
        const double supply = z.Dpt[ryx::kVsupply_V];
        const std::string row[] = {
            utf8(names[k]),
            format_si_exact(m.gain, "", 3) + " (" + format_number(20 * std::log10(m.gain), 3) + " dB)",
            format_si_exact(zone.gbw, "Hz", 3),
            format_si_exact(m.corner, "Hz", 3),
            format_si_exact(m.gbw, "Hz", 3),
            m.slew_rate > 0 ? format_number(m.slew_rate / 1e6, 3) + " V/us" : "none",
            format_si_exact(m.offset, "V", 3),
            format_si_exact(m.bias, "A", 3),
            m.vsat > 0 ? format_si_exact(m.vsat, "V", 3) : "none",
            format_si_exact(m.rout, "ohm", 3),
            supply > 0 ? "+/-" + format_number(supply, 3) + " V" : "none",
        };
        for (size_t c = 0; c < table.size(); ++c) table[c].push_back(row[c]);
    }
    std::vector<size_t> width;
    for (const auto& column : table) {
        size_t w = 0;
        for (const std::string& t : column) w = std::max(w, t.size());
        width.push_back(w);
    }
    for (size_t r = 0; r <= names.size(); ++r) {
        std::string line;
        for (size_t c = 0; c < table.size(); ++c) {
            const std::string& t = table[c][r];
            // Names to the left, figures to the right.
            const std::string pad(width[c] - t.size(), ' ');
            line += (c == 0 ? t + pad : "  " + pad + t);
        }
        print_out(line + "\n");
    }
    print_out("\nA0: open-loop gain; GBW: the database's; Fc: the single pole as the group simulates it (its capacitor\n"
              "behind Rout and the source's own 0.01 ohm: GBW / A0 unless Rout is small); 0 dB: A0 Fc; Vsat: clamp of the\n"
              "internal source;\n"
              "supply: the rated voltage of each rail. \"none\": the model has no such limit.\n");
    show_channel_texts(session);
    return unusable ? kUsage : kOk;
}

int info_command(Session& session, const std::string& model) {
    const int number = session.model_number(model);
    if (number < 0) {
        print_err("unknown model '" + model + "' (ryxhost list shows the models)\n");
        return kUsage;
    }
    OpAmpBank bank(session, {OpAmpPlacement{number, kSignalAndSupplyPins}});
    bank.expand();
    const ryx::TZonePar& zone = bank.zone(0);
    print_out("Model " + std::to_string(number) + ", placed as component Aop1 (parameter zone of " +
              std::to_string(sizeof(ryx::TZonePar)) + " bytes):\n");
    for (const ZoneField& f : zone_fields()) {
        std::string value = format_number(zone.Dpt[f.slot], 6);
        if (*f.unit) value += std::string(" ") + f.unit;
        print_out("  Dpt[" + std::to_string(f.slot) + "]\t" + f.name + ": " + value + "\n");
    }

    const ModelFigures m = group_figures(zone, &bank.tabrcompo[0]);
    print_out("As a circuit: single pole at Fc = " + format_si(m.corner, "Hz") + " (output capacitor " +
              format_si(m.pole_farads, "F") + " behind " + format_si(m.rout, "ohm") + " and the source's own " +
              format_si(kOwnSeriesOhms, "ohm") + "), 0 dB at A0 Fc = " + format_si(m.gbw, "Hz") +
              ";\n  fastest large-signal swing " + format_si(m.swing_rate, "V/s") + " (2 pi Fc Vsat).\n");

    std::vector<wchar_t> text(1000, L'\0');
    session.call("InfoCompo", [&] {
        session.ryx.InfoCompo(0, 0, 0, bank.tabcompo.ref(), session.tablib.ref(), session.tabsimul.ref(), text.data(),
                              static_cast<int32_t>(text.size()), session.lang());
    });
    print_out("Information text: " + utf8(text.data()) + "\n");

    uint32_t image = 0, family = 0;
    session.call("DonneCompo", [&] { session.ryx.DonneCompo(&image, &bank.tabcompo[0], 0); });
    session.call("ImagCompo", [&] { session.ryx.ImagCompo(0, &family, 0); });
    print_out("Model bitmap: " + bitmap_size(image) + "; family bitmap: " + bitmap_size(family) + "\n");
    // Both bitmaps are the host's now; it hands them back to the library to free.
    session.call("SupImage", [&] { session.ryx.SupImage(&image); });
    session.call("SupImage", [&] { session.ryx.SupImage(&family); });
    show_channel_texts(session);
    return kOk;
}

}  // namespace ryxhost
