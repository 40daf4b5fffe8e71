#include "support/harness.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace testkit {

namespace {

using SetDBFolderFn = void(__stdcall*)(const wchar_t*);
using DBCallCountFn = int32_t(__stdcall*)(int32_t);
using DBIsOpenFn = int32_t(__stdcall*)();

std::wstring make_folder() {
    static int counter = 0;
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::wstring dir = std::wstring(tmp) + L"ryxtest-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                       std::to_wstring(++counter);
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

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

Harness::Harness(const wchar_t* quenta_dll, const wchar_t* vardilo_dll) : folder(make_folder()) {
    if (!ryx.module) throw std::runtime_error("RyxAop.dll does not load");
    quenta = LoadLibraryW(quenta_dll);
    vardilo = LoadLibraryW(vardilo_dll);
    if (!quenta || !vardilo) throw std::runtime_error("a companion stand-in does not load");
}

Harness::~Harness() {
    std::wstring file = folder + L"\\DBAOp.xml";
    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
}

void Harness::handshake(uint16_t lang) {
    hostkit::fill_lib_table(tablib, {{L"vardilo.dll", hostkit::handle_of(vardilo)},
                                     {L"quenta.dll", hostkit::handle_of(quenta)}});
    ryx.PElectro(0x1234, window.handle(), lang, tablib.ref(), L"");
}

void Harness::use_database_text(const std::string& xml) {
    std::wstring file = folder + L"\\DBAOp.xml";
    FILE* f = _wfopen(file.c_str(), L"wb");
    if (!f) throw std::runtime_error("cannot write the test database");
    fwrite(xml.data(), 1, xml.size(), f);
    fclose(f);
    auto set_folder = reinterpret_cast<SetDBFolderFn>(reinterpret_cast<void*>(GetProcAddress(quenta, "SetDBFolder")));
    if (!set_folder) throw std::runtime_error("the database stand-in has no SetDBFolder");
    set_folder(folder.c_str());
}

void Harness::use_database(const std::vector<Model>& models, int numeric_fields) {
    use_database_text(database_xml(models, numeric_fields));
}

int Harness::db_calls(int op) const {
    auto count = reinterpret_cast<DBCallCountFn>(reinterpret_cast<void*>(GetProcAddress(quenta, "DBCallCount")));
    return count ? count(op) : -1;
}

bool Harness::db_open() const {
    auto open = reinterpret_cast<DBIsOpenFn>(reinterpret_cast<void*>(GetProcAddress(quenta, "DBIsOpen")));
    return open && open() != 0;
}

bool lock_is_free(hostkit::RyxAop& ryx) {
    struct Call {
        hostkit::api::SupImage sup;
        uint32_t handle;
        static DWORD WINAPI run(void* p) {
            auto* c = static_cast<Call*>(p);
            c->sup(&c->handle);
            return 0;
        }
    } call{ryx.SupImage, 0};
    HANDLE thread = CreateThread(nullptr, 0, &Call::run, &call, 0, nullptr);
    const bool done = thread && WaitForSingleObject(thread, 5000) == WAIT_OBJECT_0;
    if (thread) CloseHandle(thread);
    return done;
}

}  // namespace testkit
