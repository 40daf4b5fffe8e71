#include "output/diagnostics.h"

#include "output/console.h"

namespace ryxhost {

Diagnostics::Diagnostics(std::function<void(const std::string&)> print)
    : print_(print ? std::move(print) : [](const std::string& s) { print_out(s); }) {}

void Diagnostics::warn(const std::string& kind, const std::string& where, const std::string& text) {
    ++total_;
    long& n = counts_[kind];
    if (n == 0) order_.push_back(kind);
    ++n;
    if (n <= kShownPerKind)
        print_("Warning: " + (where.empty() ? std::string() : where + ": ") + text + "\n");
    else if (n == kShownPerKind + 1)
        print_("Warning: further warnings of the kind \"" + kind + "\" are counted in the summary, not shown\n");
}

long Diagnostics::count(const std::string& kind) const {
    const auto k = counts_.find(kind);
    return k == counts_.end() ? 0 : k->second;
}

std::vector<std::string> Diagnostics::summary_lines() const {
    std::vector<std::string> out;
    for (const std::string& kind : order_) {
        const long n = counts_.at(kind);
        std::string line = kind + ": " + std::to_string(n);
        if (n > kShownPerKind) line += " (" + std::to_string(n - kShownPerKind) + " not shown)";
        out.push_back(line);
    }
    return out;
}

}  // namespace ryxhost
