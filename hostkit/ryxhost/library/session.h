// The host's side of the library: RyxAop.dll and its two companions loaded from the program's
// folder, the host window, the library table and the handshake, then the catalogue.
#pragma once
#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "delphi_array.h"
#include "host_setup.h"
#include "library/model_check.h"
#include "model/records.h"
#include "ryxaop/message_table.h"
#include "seh.h"

namespace ryxhost {

// A library that is missing, lacks an export, or raised a structured exception out of one.
struct LibraryFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Position of a model among catalogue names, found without regard to case; -1 when absent.
int find_model(const std::vector<std::wstring>& names, const std::string& name);

// The library and its companions loaded, the host window and the library table (the kit's
// set-up), the handshake in the chosen language, then the catalogue.
class Session : public hostkit::HostSetup {
public:
    struct Options {
        uint16_t lang = ryx::kFallbackLanguage;
        std::wstring db_folder;  // empty: the database beside the program
        double ambient_celsius = 25;
    };
    explicit Session(const Options& options);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    uint16_t lang() const { return lang_; }
    // PElectro with this session's window, language and library table (again, after another
    // session of the same process made its own).
    void handshake();
    void set_ambient(double celsius) { tabsimul[0] = celsius; }
    double ambient() const { return tabsimul[0]; }

    // The catalogue text of GetCompo split into its family name and model names.
    std::wstring family_name();
    std::vector<std::wstring> model_names();
    // Position of a model in the catalogue, found without regard to case; -1 when absent.
    int model_number(const std::string& name);
    // The printable listing of PrintCompo, one entry per line.
    std::vector<std::wstring> listing();

    // Where the catalogue text is cut at the buffer the host gives it, what the limit is and the
    // record that passes it; else an empty text.
    std::string catalogue_limit_note();
    // The problems of a model's record in the database file (read once), by its catalogue name.
    const ModelProblems& model_problems(const std::string& model);

    // Texts that the library sent through the host window since the last call.
    std::vector<std::wstring> take_channel_texts();

    // Runs one export call, turning a structured exception out of it into a LibraryFault.
    template <class F>
    void call(const char* name, F&& f) {
        std::decay_t<F> body(std::forward<F>(f));
        const uint32_t code = hostkit::catch_seh(std::move(body));
        if (code != 0) fault(name, code);
    }

    hostkit::DelphiArray<double> tabsimul{1};  // element 0: ambient temperature, degrees C

private:
    [[noreturn]] static void fault(const char* name, uint32_t code);
    static constexpr size_t kCatalogueChars = 300000;  // the catalogue buffer, its null included
    std::wstring catalogue_text();
    // The model names of a catalogue text.
    static std::vector<std::wstring> names_in(const std::wstring& text);
    uint16_t lang_;
    size_t texts_taken_ = 0;
    std::wstring db_folder_;
    std::optional<std::map<std::string, ModelProblems>> model_problems_;
    std::wstring checked_database_;  // the file model_problems_ was made from: path, size and time of writing
};

}  // namespace ryxhost
