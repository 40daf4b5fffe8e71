// What the terminal shows of a run: the rating texts as they appear, and at the end the peaks
// of the probed nodes and a count of each rating text.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "library/rating_text.h"

namespace ryxhost {

class PeakTracker {
public:
    explicit PeakTracker(std::vector<std::string> names) : names_(std::move(names)), peaks_(names_.size()) {}
    void add(double t, const std::vector<double>& v);
    std::vector<std::string> lines() const;

    struct Peak {
        double max = 0, t_max = 0, min = 0, t_min = 0;
        bool seen = false;
    };
    const Peak& peak(size_t k) const { return peaks_[k]; }

private:
    std::vector<std::string> names_;
    std::vector<Peak> peaks_;
};

// A rating text with its value in the unit its kind names: "... (I) 2.50e-2" reads
// "... (I) 25.0 mA"; a text of no known kind stays as it is.
std::string with_unit(const std::string& text);
// The tag of a rating text's kind, "(I)", "(V)", "(P)" or "(Tp)", the same in every language;
// null for a text of no known kind.
const char* rating_tag(const std::string& text);
const char* rating_tag(const std::wstring& text);

// Rating texts repeat at every step for as long as a rating stays exceeded; a text is shown when
// it appears and again when it comes back after steps without it.
class RatingLog {
public:
    explicit RatingLog(std::vector<std::string> opamp_names) : names_(std::move(opamp_names)) {}
    // The texts of one accepted time point; returns the lines to show now.
    std::vector<std::string> add(long point, const std::vector<RatingText>& texts);
    // One line per op-amp and text.
    std::vector<std::string> lines() const;
    // One line per rating (the text with the op-amp's name left out), naming at most `named`
    // op-amps and counting the rest, with its time points and the range of its times.
    std::vector<std::string> rating_lines(size_t named = 10) const;
    size_t distinct() const { return seen_.size(); }
    // Every moment at which texts appeared, or came back after steps without them, with its texts:
    // one line "<op-amp>: <text without value>\t<value with unit>" per text, lines joined by '\n'.
    std::vector<std::pair<double, std::string>> appearances() const;

private:
    struct Seen {
        std::string shown;  // op-amp and text, value left out
        double first = 0, last = 0;
        long points = 0, last_point = -2;
        std::string last_text;
        std::string rating;  // the text without value, the op-amp's display name as "<op-amp>"
        size_t opamp = 0;
    };
    std::vector<std::string> names_;
    std::map<std::string, Seen> seen_;
    std::vector<std::string> order_;
    std::vector<std::pair<double, std::string>> appearances_;
};

}  // namespace ryxhost
