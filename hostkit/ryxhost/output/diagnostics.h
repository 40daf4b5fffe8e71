// The warnings of a run, gathered in one place: each is printed as it comes, up to a few of each
// kind, then only counted; the summary gives every kind with its count. A kind is a short fixed
// name ("not converged", "output on a source"), the text says what happened and where.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ryxhost {

class Diagnostics {
public:
    // Warnings printed of one kind before the rest of that kind are only counted.
    static constexpr int kShownPerKind = 5;

    // Where a shown warning goes (default: the terminal's standard output).
    explicit Diagnostics(std::function<void(const std::string&)> print = {});

    // Reports one warning of `kind`; `where` is "file:line" or an element's name, or empty.
    void warn(const std::string& kind, const std::string& where, const std::string& text);
    // Whether a warning of `kind` was reported already (for a warning given once per run).
    bool seen(const std::string& kind) const { return counts_.count(kind) != 0; }

    long total() const { return total_; }
    long count(const std::string& kind) const;
    // "kind: N" for every kind, in order of first appearance; "N more not shown" where cut.
    std::vector<std::string> summary_lines() const;

private:
    std::function<void(const std::string&)> print_;
    std::map<std::string, long> counts_;
    std::vector<std::string> order_;
    long total_ = 0;
};

}  // namespace ryxhost
