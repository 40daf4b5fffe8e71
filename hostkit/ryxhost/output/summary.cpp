/*
 * Condenses a run, as its time points arrive, into lines of text: the extremes of each probe and
 * the rating texts of each op-amp. A rating text ends in a tag, a blank and a value; the part
 * before the value identifies it, and the tag gives the unit. RatingLog keeps one entry per op-amp
 * and text, from which it reports appearances at once and builds its totals later. Time points
 * must be fed in rising order, since gaps are found by comparing point numbers.
 */
#include "output/summary.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "analyses/opamp_probes.h"
#include "output/plot_script.h"
#include "util/numbers.h"
#include "util/text_codec.h"

namespace ryxhost {

// The first value of a probe sets both its maximum and its minimum. The comparisons are strict, so
// of equal extremes the earliest time stays. Values beyond the shorter of the two lists are
// ignored.
void PeakTracker::add(double t, const std::vector<double>& v) {
    for (size_t k = 0; k < peaks_.size() && k < v.size(); ++k) {
        Peak& p = peaks_[k];
        if (!p.seen || v[k] > p.max) p.max = v[k], p.t_max = t;
        if (!p.seen || v[k] < p.min) p.min = v[k], p.t_min = t;
        p.seen = true;
    }
}

std::vector<std::string> PeakTracker::lines() const {
    std::vector<std::string> out;
    for (size_t k = 0; k < peaks_.size(); ++k) {
        const Peak& p = peaks_[k];
        const char* unit = probe_unit(names_[k]);
        out.push_back("  " + probe_title(names_[k]) + ": max " + format_si(p.max, unit) + " at " + format_si(p.t_max, "s") +
                      ", min " + format_si(p.min, unit) + " at " + format_si(p.t_min, "s"));
    }
    return out;
}

namespace {

// The kinds of rating text by the tag before their value, with the unit of that value.
struct RatingKind {
    const char* tag;
    const char* unit;
};
constexpr RatingKind kRatingKinds[] = {{"(I)", "A"}, {"(V)", "V"}, {"(P)", "W"}, {"(Tp)", "degC"}};

// The kind whose tag ends the first `end` characters of a text (narrow or wide: the tags are ASCII).
template <class Text>
const RatingKind* kind_of(const Text& text, size_t end) {
    for (const RatingKind& k : kRatingKinds) {
        const size_t n = std::strlen(k.tag);
        // A text shorter than the tag is passed over first, as end - n would wrap around below
        // zero.
        if (end < n) continue;
        bool same = true;
        for (size_t j = 0; j < n && same; ++j) same = text[end - n + j] == static_cast<typename Text::value_type>(k.tag[j]);
        if (same) return &k;
    }
    return nullptr;
}
const RatingKind* kind_of(const std::string& head) { return kind_of(head, head.size()); }

// In "Aop1 (I) 0.5" the last blank is at 8 and the three characters before it are "(I)", so that
// tag is returned. Without a blank or a known tag the result is null. The pointer is to a string
// literal and stays valid.
template <class Text>
const char* tag_of(const Text& text) {
    const size_t cut = text.find_last_of(static_cast<typename Text::value_type>(' '));
    const RatingKind* k = cut == Text::npos ? nullptr : kind_of(text, cut);
    return k ? k->tag : nullptr;
}

}  // namespace

const char* rating_tag(const std::string& text) { return tag_of(text); }
const char* rating_tag(const std::wstring& text) { return tag_of(text); }

// The text comes back unchanged when it has no blank, no known tag or no readable number after the
// blank. Otherwise everything before the last blank is kept as it is, which RatingLog::add relies
// on to find the value again.
std::string with_unit(const std::string& text) {
    const size_t cut = text.find_last_of(' ');
    if (cut == std::string::npos) return text;
    const std::string head = text.substr(0, cut);
    const std::optional<double> value = parse_number(text.substr(cut + 1));
    const RatingKind* k = kind_of(head);
    if (!value || !k) return text;
    // A temperature reads in degrees, without an SI prefix.
    const std::string shown = std::strcmp(k->unit, "degC") == 0 ? format_number(*value, 3) + " degC"
                                                                 : format_si_exact(*value, k->unit, 3);
    return head + " " + shown;
}

// Returns the lines to show now: texts that were not there at the point just before. A text
// present at points 5, 6 and 9 is reported again at 9 but not at 6, while all three points are
// counted.
std::vector<std::string> RatingLog::add(long point, const std::vector<RatingText>& texts) {
    std::vector<std::string> show;
    for (const RatingText& r : texts) {
        const std::string text = utf8(r.text);
        // The value closes the text, after its last blank.
        const size_t cut = text.find_last_of(' ');
        const std::string who = r.opamp < names_.size() ? names_[r.opamp] : std::to_string(r.opamp);
        // The key leaves out the value, so a text whose value changes from point to point remains
        // one entry.
        const std::string key = who + ": " + (cut == std::string::npos ? text : text.substr(0, cut));
        auto [it, fresh] = seen_.emplace(key, Seen{});
        Seen& s = it->second;
        if (fresh) {
            s.shown = key;
            s.opamp = r.opamp;
            // The library names the component "Aop<n>" in its text, n counted from 1.
            s.rating = cut == std::string::npos ? text : text.substr(0, cut);
            // Op-amp index 2 is "Aop3" in the text. Replacing that name gives different op-amps
            // the same rating string, by which rating_lines groups them.
            const std::string display = "Aop" + std::to_string(r.opamp + 1);
            const size_t at = s.rating.find(display);
            if (at != std::string::npos) s.rating.replace(at, display.size(), "<op-amp>");
            s.first = r.time;
            order_.push_back(key);
        }
        // The same text twice at one point counts once, and the first value stands.
        if (s.last_point == point) continue;
        if (s.last_point != point - 1) {
            show.push_back("t = " + format_si(r.time, "s") + "  " + who + ": " + with_unit(text));
            // The cut found in the raw text also fits the text with its unit, as both begin alike.
            // Searching for the last blank again would go wrong, since "degC" follows a blank of
            // its own. The tab parts key and value for the plot's legend.
            const std::string line = key + "\t" + (cut == std::string::npos ? std::string() : with_unit(text).substr(cut + 1));
            // Texts that appear at the same moment share one entry, one per line, and so become
            // one mark in the plot. Only the latest entry is compared.
            if (!appearances_.empty() && appearances_.back().first == r.time)
                appearances_.back().second += "\n" + line;
            else
                appearances_.emplace_back(r.time, line);
        }
        // Set only after the gap test above, which needs the previous point's number.
        s.last_point = point;
        s.last = r.time;
        s.last_text = text;
        ++s.points;
    }
    return show;
}

std::vector<std::string> RatingLog::lines() const {
    std::vector<std::string> out;
    for (const std::string& key : order_) {
        const Seen& s = seen_.at(key);
        out.push_back("  " + s.shown + ": at " + std::to_string(s.points) + " time points from " +
                      format_si(s.first, "s") + " to " + format_si(s.last, "s") + " (last: " + with_unit(s.last_text) + ")");
    }
    return out;
}

// Sums the entries up per rating over all op-amps, in order of first appearance. Points are added
// per op-amp, so two op-amps with the rating at the same 10 points give 20. At most `named`
// op-amps are listed: with 5 of them and `named` 3, the line ends its list in "and 2 more".
std::vector<std::string> RatingLog::rating_lines(size_t named) const {
    struct Rating {
        std::vector<std::string> who;
        long points = 0;
        double first = 0, last = 0;
    };
    std::map<std::string, Rating> by;
    std::vector<std::string> order;
    for (const std::string& key : order_) {
        const Seen& s = seen_.at(key);
        auto [it, fresh] = by.emplace(s.rating, Rating{});
        Rating& r = it->second;
        if (fresh) {
            order.push_back(s.rating);
            // Without this the initial 0 would win every std::min below, and each rating would
            // seem to start at time 0.
            r.first = s.first;
        }
        r.who.push_back(s.opamp < names_.size() ? names_[s.opamp] : std::to_string(s.opamp));
        r.points += s.points;
        r.first = std::min(r.first, s.first);
        r.last = std::max(r.last, s.last);
    }
    std::vector<std::string> out;
    for (const std::string& rating : order) {
        const Rating& r = by.at(rating);
        std::string who;
        for (size_t k = 0; k < r.who.size() && k < named; ++k) who += (k ? ", " : "") + r.who[k];
        if (r.who.size() > named) who += " and " + std::to_string(r.who.size() - named) + " more";
        out.push_back("  " + rating + ": " + std::to_string(r.who.size()) + " op-amp" + (r.who.size() > 1 ? "s" : "") + " (" +
                      who + "), " + std::to_string(r.points) + " time points from " + format_si(r.first, "s") + " to " +
                      format_si(r.last, "s"));
    }
    return out;
}

std::vector<std::pair<double, std::string>> RatingLog::appearances() const { return appearances_; }

}  // namespace ryxhost
