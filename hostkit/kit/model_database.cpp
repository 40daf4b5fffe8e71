#include "model_database.h"

#include <windows.h>

#include <cstdio>
#include <locale>
#include <sstream>

namespace hostkit {

namespace {

std::string utf8(const std::wstring& w) {
    if (w.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

// Whether XML character data carries the text exactly: no lone surrogate, no control character
// (line ends included, which the reader normalises), no U+FFFE or U+FFFF.
bool xml_carries(const std::wstring& w) {
    for (size_t k = 0; k < w.size(); ++k) {
        const wchar_t c = w[k];
        const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
        const bool next_low = k + 1 < w.size() && w[k + 1] >= 0xDC00 && w[k + 1] <= 0xDFFF;
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF || low || (high && !next_low)) return false;
        if (high) ++k;
    }
    return true;
}

// Text field 1 as character data; any other name as the database stand-in's utf16 attribute,
// four hex digits per code unit.
std::string name_field(const std::wstring& name) {
    if (xml_carries(name)) return "<text n=\"1\">" + escape(utf8(name)) + "</text>";
    std::string units;
    char hex[5];
    for (wchar_t c : name) {
        std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c));
        units += hex;
    }
    return "<text n=\"1\" utf16=\"" + units + "\"/>";
}

}  // namespace

Model typical_model(const std::wstring& name) {
    // bitmap, Pd W, Vdiff V, Vin V, Vos V, Ios A, Vnull V, Cin F, Rout ohm, drift uV/C, CMRR dB,
    // A V/mV, Vsat V, Imax A, Ib A, SR V/us, Rin ohm, Rth C/W, Tmax C, Vsupply V, GBW MHz
    return Model{name, {1, 0.5, 30, 15, 0.001, 2e-8, 15, 1.4e-12, 75, 15, 90, 200, 13, 0.025, 8e-8, 0.5, 2e6, 160,
                        150, 18, 1}};
}

std::string database_xml(const std::vector<Model>& models, int numeric_fields) {
    std::ostringstream x;
    x.imbue(std::locale::classic());
    x.precision(17);
    x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<database numeric=\"" << numeric_fields << "\">\n";
    for (const Model& m : models) {
        x << "  <record>\n    " << name_field(m.name) << "\n";
        for (size_t k = 0; k < m.fields.size(); ++k) x << "    <num n=\"" << k << "\">" << m.fields[k] << "</num>\n";
        x << "  </record>\n";
    }
    x << "</database>\n";
    return x.str();
}

}  // namespace hostkit
