#include <windows.h>

#include "commands.h"
#include "console.h"
#include "numbers.h"
#include "opamp_bank.h"
#include "text_codec.h"
#include "library_facts.h"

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

int info_command(Session& session, const std::string& model) {
    const int number = session.model_number(model);
    if (number < 0) {
        print_err("unknown model '" + model + "' (ryxhost list shows the models)\n");
        return kUsage;
    }
    OpAmpBank bank(session, {OpAmpPlacement{number, kSignalAndSupplyPins}});
    const ryx::TZonePar& zone = bank.zone(0);
    print_out("Model " + std::to_string(number) + ", placed as component Aop1 (parameter zone of " +
              std::to_string(sizeof(ryx::TZonePar)) + " bytes):\n");
    for (const ZoneField& f : zone_fields()) {
        std::string value = format_number(zone.Dpt[f.slot], 6);
        if (*f.unit) value += std::string(" ") + f.unit;
        print_out("  Dpt[" + std::to_string(f.slot) + "]\t" + f.name + ": " + value + "\n");
    }

    const ModelFigures m = model_figures(zone);
    print_out("As a circuit: single pole at Fc = GBW / A0 = " + format_si(m.corner, "Hz") + ", output capacitor " +
              format_si(m.pole_farads, "F") + " behind " + format_si(m.rout, "ohm") + ";\n  fastest large-signal swing " +
              format_si(m.swing_rate, "V/s") + " (2 pi Fc Vsat).\n");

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
