// A rating text that an op-amp produced at an accepted point.
#pragma once
#include <cstddef>
#include <string>

namespace ryxhost {

struct RatingText {
    double time;
    size_t opamp;
    std::wstring text;  // one text, without its closing ';'
};

}  // namespace ryxhost
