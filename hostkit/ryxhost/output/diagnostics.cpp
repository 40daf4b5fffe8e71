/*
 * Counts each report under its kind and prints the first few, then one line saying that the rest
 * are only counted. warn() and note_once() both go through report(), which fixes a kind's limit at
 * its first report. kinds_ is sorted by name, so order_ keeps the order of first appearance for
 * the summary.
 */
#include "output/diagnostics.h"

#include "output/console.h"

namespace ryxhost {

Diagnostics::Diagnostics(std::function<void(const std::string&)> print)
    : print_(print ? std::move(print) : [](const std::string& s) { print_out(s); }) {}

void Diagnostics::report(const std::string& kind, int shown, const char* label, const std::string& text,
                         const char* what_is_cut) {
    ++total_;
    auto [it, fresh] = kinds_.emplace(kind, Kind{});
    Kind& k = it->second;
    if (fresh) {
        order_.push_back(kind);
        k.shown = shown;
    }
    // With a limit of 5, reports 1 to 5 are printed, the 6th prints the notice instead, and later
    // ones print nothing.
    const long n = ++k.count;
    if (n <= k.shown)
        print_(std::string(label) + ": " + text + "\n");
    else if (n == k.shown + 1)
        print_(std::string(label) + ": further " + what_is_cut + " of the kind \"" + kind +
               "\" are counted in the summary, not shown\n");
}

void Diagnostics::warn(const std::string& kind, const std::string& where, const std::string& text) {
    report(kind, kShownPerKind, "Warning", (where.empty() ? std::string() : where + ": ") + text, "warnings");
}

void Diagnostics::note_once(const std::string& kind, const std::string& subject, const std::string& text) {
    const auto k = kinds_.find(kind);
    if (k != kinds_.end() && k->second.subjects.count(subject)) return;
    report(kind, kShownSubjects, "Note", subject + ": " + text, "op-amps");
    // Must follow report(): creating the entry earlier would make the kind look known there, so it
    // would miss its place in order_ and its own limit.
    kinds_[kind].subjects.insert(subject);
}

long Diagnostics::count(const std::string& kind) const {
    const auto k = kinds_.find(kind);
    return k == kinds_.end() ? 0 : k->second.count;
}

std::vector<std::string> Diagnostics::summary_lines() const {
    std::vector<std::string> out;
    for (const std::string& kind : order_) {
        const Kind& k = kinds_.at(kind);
        std::string line = kind + ": " + std::to_string(k.count);
        // 12 reports with a limit of 5 give "kind: 12 (7 not shown)".
        if (k.count > k.shown) line += " (" + std::to_string(k.count - k.shown) + " not shown)";
        out.push_back(line);
    }
    return out;
}

}  // namespace ryxhost
