#include "output/summary.h"

#include "output/plot_script.h"

#include <cstring>
#include <optional>

#include "util/numbers.h"
#include "util/text_codec.h"

namespace ryxhost {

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
        const char* unit = names_[k].rfind("I(", 0) == 0 ? "A" : "V";
        out.push_back("  " + probe_title(names_[k]) + ": max " + format_si(p.max, unit) + " at " + format_si(p.t_max, "s") +
                      ", min " + format_si(p.min, unit) + " at " + format_si(p.t_min, "s"));
    }
    return out;
}

std::string with_unit(const std::string& text) {
    struct Kind {
        const char* tag;
        const char* unit;
    };
    static constexpr Kind kKinds[] = {{"(I)", "A"}, {"(V)", "V"}, {"(P)", "W"}, {"(Tp)", "degC"}};
    const size_t cut = text.find_last_of(' ');
    if (cut == std::string::npos) return text;
    const std::string head = text.substr(0, cut);
    const std::optional<double> value = parse_number(text.substr(cut + 1));
    if (!value) return text;
    for (const Kind& k : kKinds) {
        const size_t n = std::strlen(k.tag);
        if (head.size() < n || head.compare(head.size() - n, n, k.tag) != 0) continue;
        // A temperature reads in degrees, without an SI prefix.
        const std::string shown = std::strcmp(k.unit, "degC") == 0 ? format_number(*value, 3) + " degC"
                                                                    : format_si_exact(*value, k.unit, 3);
        return head + " " + shown;
    }
    return text;
}

std::vector<std::string> RatingLog::add(long point, const std::vector<RatingText>& texts) {
    std::vector<std::string> show;
    for (const RatingText& r : texts) {
        const std::string text = utf8(r.text);
        // The value closes the text, after its last blank.
        const size_t cut = text.find_last_of(' ');
        const std::string who = r.opamp < names_.size() ? names_[r.opamp] : std::to_string(r.opamp);
        const std::string key = who + ": " + (cut == std::string::npos ? text : text.substr(0, cut));
        auto [it, fresh] = seen_.emplace(key, Seen{});
        Seen& s = it->second;
        if (fresh) {
            s.shown = key;
            s.first = r.time;
            order_.push_back(key);
        }
        if (s.last_point == point) continue;
        if (s.last_point != point - 1) {
            show.push_back("t = " + format_si(r.time, "s") + "  " + who + ": " + with_unit(text));
            const std::string line = key + "\t" + (cut == std::string::npos ? std::string() : with_unit(text).substr(cut + 1));
            if (!appearances_.empty() && appearances_.back().first == r.time)
                appearances_.back().second += "\n" + line;
            else
                appearances_.emplace_back(r.time, line);
        }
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

std::vector<std::pair<double, std::string>> RatingLog::firsts() const { return appearances_; }

}  // namespace ryxhost
