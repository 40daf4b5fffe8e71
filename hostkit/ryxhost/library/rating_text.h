// A rating text that an op-amp produced at an accepted point.
#pragma once
#include <cstddef>
#include <string>

namespace ryxhost {

// How a run shows its rating texts: one line per rating with the op-amps that gave it (the
// default), also a line at each appearance, or only their number.
enum class RatingDisplay { kSummary, kAll, kNone };

struct RatingText {
    double time;
    size_t opamp;
    std::wstring text;  // one text, without its closing ';'
};

}  // namespace ryxhost
