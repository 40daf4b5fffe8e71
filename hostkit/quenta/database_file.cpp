// The database file, one XML document:
//
//   <database numeric="21">            numeric fields of a record; when absent, 1 + the highest
//     <record>                         numeric field number found
//       <text n="1">LM741</text>       text field 1
//       <text n="2" utf16="0041D800"/> a text as UTF-16 code units, four hex digits each, for
//                                      texts that XML characters cannot carry (lone surrogates,
//                                      control characters); the element's content is then ignored
//       <num n="0">1</num>             numeric field 0
//       <num n="4">0.001</num>         numbers with '.' whatever the regional settings, 1e-12
//     </record>                        exponents, NaN and Inf allowed
//   </database>
//
// Records are numbered from 1 in document order. Elements not named here, and their content, are
// ignored, as are comments. A field without a valid `n` (a decimal count), a <num> whose text is
// no number, a `numeric` that is no count, a `utf16` that is not whole groups of four hex digits,
// or a root other than <database> makes the file no database at all, so that a mistake in the
// data shows as an empty catalogue.
#include <optional>

#include "database.h"
#include "decimal.h"
#include "xml_events.h"

namespace quenta {

namespace {

// A non-negative decimal count of at most 9 digits, blanks around it allowed.
std::optional<int32_t> parse_count(std::wstring_view text) {
    text = numtext::trim_blanks(text);
    if (text.empty() || text.size() > 9) return std::nullopt;
    int32_t n = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return std::nullopt;
        n = n * 10 + (c - L'0');
    }
    return n;
}

// Code units written as groups of four hex digits, "0041D800" for 'A' and a lone high surrogate.
std::optional<std::wstring> parse_code_units(std::wstring_view hex) {
    if (hex.size() % 4 != 0) return std::nullopt;
    std::wstring units;
    for (size_t k = 0; k < hex.size(); k += 4) {
        wchar_t unit = 0;
        for (wchar_t c : hex.substr(k, 4)) {
            const int digit = c >= L'0' && c <= L'9' ? c - L'0'
                              : c >= L'A' && c <= L'F' ? c - L'A' + 10
                              : c >= L'a' && c <= L'f' ? c - L'a' + 10
                                                       : -1;
            if (digit < 0) return std::nullopt;
            unit = static_cast<wchar_t>(unit * 16 + digit);
        }
        units += unit;
    }
    return units;
}

const std::wstring* attribute(const std::vector<XmlAttribute>& attributes, const wchar_t* name) {
    for (const XmlAttribute& a : attributes)
        if (a.name == name) return &a.value;
    return nullptr;
}

enum class FieldKind { Text, Number };

struct FieldElement {
    const wchar_t* name;
    FieldKind kind;
};
constexpr FieldElement kFieldElements[] = {{L"text", FieldKind::Text}, {L"num", FieldKind::Number}};

// Builds the database from the document's elements. Nesting: database (level 0), record (1),
// field (2); the text of a field is the character data directly inside it.
class DatabaseBuilder : public XmlHandler {
public:
    void start(const std::wstring& name, const std::vector<XmlAttribute>& attributes) override {
        size_t level = open_.size();
        open_.push_back(name);
        if (level == 0) {
            start_database(name, attributes);
        } else if (level == 1 && name == L"record") {
            db_.records.emplace_back();
        } else if (level == 2 && open_[1] == L"record") {
            start_field(name, attributes);
        }
    }

    void text(std::wstring_view chars) override {
        if (field_ && open_.size() == kFieldLevel + 1) field_->content.append(chars);
    }

    void end() override {
        if (field_ && open_.size() == kFieldLevel + 1) finish_field();
        open_.pop_back();
    }

    // The database, once the whole document has been read.
    std::optional<Database> result() {
        if (!valid_ || !root_seen_) return std::nullopt;
        db_.numeric_fields = declared_numeric_ ? *declared_numeric_ : highest_number_ + 1;
        return std::move(db_);
    }

private:
    static constexpr size_t kFieldLevel = 2;

    struct OpenField {
        FieldKind kind;
        int32_t n;
        std::wstring content;
        std::optional<std::wstring> code_units;  // a text given by its utf16 attribute
    };

    void start_database(const std::wstring& name, const std::vector<XmlAttribute>& attributes) {
        root_seen_ = true;
        if (name != L"database") valid_ = false;
        if (const std::wstring* numeric = attribute(attributes, L"numeric")) {
            declared_numeric_ = parse_count(*numeric);
            if (!declared_numeric_) valid_ = false;
        }
    }

    void start_field(const std::wstring& name, const std::vector<XmlAttribute>& attributes) {
        for (const FieldElement& f : kFieldElements) {
            if (name != f.name) continue;
            const std::wstring* n_text = attribute(attributes, L"n");
            std::optional<int32_t> n = n_text ? parse_count(*n_text) : std::nullopt;
            if (!n) {
                valid_ = false;
                return;
            }
            field_ = OpenField{f.kind, *n, std::wstring(), std::nullopt};
            const std::wstring* hex = f.kind == FieldKind::Text ? attribute(attributes, L"utf16") : nullptr;
            if (hex && !(field_->code_units = parse_code_units(*hex))) valid_ = false;
        }
    }

    void finish_field() {
        Record& record = db_.records.back();
        if (field_->kind == FieldKind::Text) {
            record.texts[field_->n] = std::move(field_->code_units ? *field_->code_units : field_->content);
        } else {
            long double value;
            if (numtext::parse_real(field_->content, value)) {
                record.numbers[field_->n] = static_cast<double>(value);
                if (field_->n > highest_number_) highest_number_ = field_->n;
            } else {
                valid_ = false;
            }
        }
        field_.reset();
    }

    Database db_;
    std::vector<std::wstring> open_;  // names of the open elements, outermost first
    std::optional<OpenField> field_;
    std::optional<int32_t> declared_numeric_;
    int32_t highest_number_ = -1;
    bool root_seen_ = false;
    bool valid_ = true;
};

}  // namespace

std::optional<Database> read_database(const std::string& bytes) {
    DatabaseBuilder builder;
    if (!read_xml(bytes, builder)) return std::nullopt;
    return builder.result();
}

}  // namespace quenta
