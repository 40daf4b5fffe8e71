#include "library/session.h"

#include <algorithm>

#include "lib_table.h"
#include "util/files.h"
#include "util/text_codec.h"

namespace ryxhost {

Session::Session(const Options& options) try : hostkit::HostSetup(), lang_(options.lang), db_folder_(options.db_folder) {
    if (const char* m = missing_export()) throw LibraryFault(std::string("RyxAop.dll has no export ") + m);
    if (!options.db_folder.empty() && !set_database_folder(options.db_folder))
        throw LibraryFault("quenta.dll cannot be pointed at another database folder");
    tabsimul[0] = options.ambient_celsius;
    handshake();
} catch (const hostkit::SetupFault& e) {
    throw LibraryFault(e.what());
}

const ModelProblems& Session::model_problems(const std::string& model) {
    // The file the database stand-in reads: a set-up's own, the --db folder's, or the one beside
    // the program; read at each call and checked again when its bytes changed.
    std::wstring dir = !folder.empty() ? folder : db_folder_;
    if (dir.empty()) {
        wchar_t exe[MAX_PATH];
        const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
        dir.assign(exe, n);
        const size_t slash = dir.find_last_of(L"\\/");
        dir.resize(slash == std::wstring::npos ? 0 : slash);
    }
    // The file is read again only when its path, size or time of writing changed.
    const std::wstring file = dir + L"\\DBAOp.xml";
    WIN32_FILE_ATTRIBUTE_DATA a{};
    GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &a);
    const std::wstring stamp = file + L"|" + std::to_wstring(a.nFileSizeLow) + L"|" + std::to_wstring(a.ftLastWriteTime.dwLowDateTime) +
                               L"|" + std::to_wstring(a.ftLastWriteTime.dwHighDateTime);
    if (!model_problems_ || stamp != checked_database_) {
        model_problems_ = check_models(read_file(utf8(file)).value_or(std::string()));
        checked_database_ = stamp;
    }
    static const ModelProblems kNone;
    const auto it = model_problems_->find(lower(model));
    return it == model_problems_->end() ? kNone : it->second;
}

void Session::handshake() {
    call("PElectro", [&] { HostSetup::handshake(lang_, hostkit::handle_of(GetModuleHandleW(nullptr))); });
}

void Session::fault(const char* name, uint32_t code) {
    char hex[16];
    wsprintfA(hex, "0x%08X", code);
    throw LibraryFault(std::string("RyxAop.dll raised exception ") + hex + " out of " + name);
}

std::string Session::catalogue_limit_note() {
    const std::wstring text = catalogue_text();
    if (text.size() + 1 < kCatalogueChars) return {};
    return "the catalogue text holds at most " + std::to_string(kCatalogueChars - 1) +
           " characters (\"I\", the name and \";\" for each model): record " + std::to_string(names_in(text).size() + 1) +
           " of DBAOp.xml passes it, and it and the records after it are not listed";
}

std::wstring Session::catalogue_text() {
    std::vector<wchar_t> buf(kCatalogueChars, L'\0');
    call("GetCompo", [&] { ryx.GetCompo(buf.data(), static_cast<int32_t>(buf.size()), lang_, 0); });
    return std::wstring(buf.data());
}

std::wstring Session::family_name() {
    const std::wstring text = catalogue_text();
    const size_t end = text.find(L';');
    if (text.empty() || text[0] != L'P' || end == std::wstring::npos) return {};
    return text.substr(1, end - 1);
}

std::vector<std::wstring> Session::model_names() { return names_in(catalogue_text()); }

std::vector<std::wstring> Session::names_in(const std::wstring& text) {
    std::vector<std::wstring> names;
    size_t pos = 0;
    for (size_t end; (end = text.find(L';', pos)) != std::wstring::npos; pos = end + 1)
        if (end > pos && text[pos] == L'I') names.push_back(text.substr(pos + 1, end - pos - 1));
    return names;
}

int find_model(const std::vector<std::wstring>& names, const std::string& name) {
    const std::wstring wanted = lower(widen(name));
    for (size_t k = 0; k < names.size(); ++k)
        if (lower(names[k]) == wanted) return static_cast<int>(k);
    return -1;
}

int Session::model_number(const std::string& name) { return find_model(model_names(), name); }

std::vector<std::wstring> Session::listing() {
    std::vector<std::wstring> lines;
    std::vector<wchar_t> buf(1000, L'\0');
    for (int32_t n = 0; n < 100000; ++n) {
        hostkit::Ext code1 = 0, code2 = 0;
        uint8_t end = 0;
        buf[0] = 0;
        call("PrintCompo", [&] {
            ryx.PrintCompo(tabsimul.ref(), buf.data(), static_cast<int32_t>(buf.size()), n, lang_, tablib.ref(), &code1,
                           &code2, &end, 0);
        });
        if (end) break;
        lines.emplace_back(buf.data());
    }
    return lines;
}

std::vector<std::wstring> Session::take_channel_texts() {
    const auto& all = window.texts();
    std::vector<std::wstring> out(all.begin() + static_cast<std::ptrdiff_t>(std::min(texts_taken_, all.size())), all.end());
    texts_taken_ = all.size();
    return out;
}

}  // namespace ryxhost
