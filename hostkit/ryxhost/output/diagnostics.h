// The warnings and notes of a run, gathered in one place: each is printed as it comes, up to a few
// of each kind, then only counted; the summary gives every kind with its count. A kind is a short
// fixed name ("not converged", "output on a source"), the text says what happened and where.
// A kind said once per subject (an op-amp) is shown once for each of its first ten subjects; the
// others are counted.
#pragma once
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ryxhost {

class Diagnostics {
public:
    // Warnings printed of one kind before the rest of that kind are only counted.
    static constexpr int kShownPerKind = 5;
    // Subjects of a kind said once per subject whose text is printed.
    static constexpr int kShownSubjects = 10;

    // Where a shown warning goes (default: the terminal's standard output).
    explicit Diagnostics(std::function<void(const std::string&)> print = {});

    // Reports one warning of `kind`; `where` is "file:line" or an element's name, or empty.
    void warn(const std::string& kind, const std::string& where, const std::string& text);
    // Reports a note of `kind` about `subject` (an op-amp's name), once per subject: a second
    // note of the same kind and subject is dropped. Printed as "Note: <subject>: <text>".
    void note_once(const std::string& kind, const std::string& subject, const std::string& text);
    // Whether a warning of `kind` was reported already (for a warning given once per run).
    bool seen(const std::string& kind) const { return kinds_.count(kind) != 0; }

    long total() const { return total_; }
    // Warnings of `kind`, or subjects of a kind said once per subject.
    long count(const std::string& kind) const;
    // "kind: N" for every kind, in order of first appearance; "N not shown" where cut.
    std::vector<std::string> summary_lines() const;

private:
    struct Kind {
        long count = 0;
        int shown = kShownPerKind;
        std::set<std::string> subjects;
    };
    // Counts one report of `kind`, shown as "<label>: <text>" while the kind's count stays within
    // `shown`; the first one beyond says that the rest (`what_is_cut`) are only counted.
    void report(const std::string& kind, int shown, const char* label, const std::string& text, const char* what_is_cut);

    std::function<void(const std::string&)> print_;
    std::map<std::string, Kind> kinds_;
    std::vector<std::string> order_;
    long total_ = 0;
};

}  // namespace ryxhost
