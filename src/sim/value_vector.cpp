#include "sim/value_vector.h"

#include <cmath>

#include "host/channel.h"
#include "host/companions.h"
#include "model/host_array.h"
#include "model/range_error.h"

namespace ryx {

std::optional<std::vector<double>> component_values(const AComposant& compo) {
    std::vector<double> values(kValueVectorSize, 0.0);
    values[0] = compo.RNumCompo;
    for (int i = 0; i < kValueTexts; ++i) {
        StrRyxToFloatFn convert = find_StrRyxToFloat(ErrInitParStrToFloat);
        if (!convert) return std::nullopt;
        // A field that fills all sixteen characters has no null of its own.
        wchar_t text[kValueTextLen + 1] = {};
        for (int k = 0; k < kValueTextLen; ++k) text[k] = compo.ADonne[i][k];
        const long double number = convert(text);
        values[i + 1] = std::isnan(number) ? 0.0 : static_cast<double>(number);
    }
    return values;
}

std::optional<double> host_model_value(const void* TVal) {
    const HostArray<double> values = HostArray<double>::by_value(TVal);
    if (values.empty()) {
        send_error(ErrInitParNoValues);
        return std::nullopt;
    }
    return values[0];
}

uint16_t model_number(double value) {
    constexpr int64_t kHighest = 65535;
    if (!(value >= -0.5 && value <= kHighest + 0.5)) index_error();
    const double below = std::floor(value);
    const double fraction = value - below;
    int64_t n = static_cast<int64_t>(below);
    if (fraction > 0.5 || (fraction == 0.5 && (n & 1) != 0)) ++n;
    if (n < 0 || n > kHighest) index_error();
    return static_cast<uint16_t>(n);
}

}  // namespace ryx
