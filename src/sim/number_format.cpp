#include "sim/number_format.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace ryx {

namespace {

// A non-negative integer of any size, in 32-bit limbs from the lowest; just what the decimal
// expansion of an extended value needs.
class BigNumber {
public:
    explicit BigNumber(uint64_t v) : limbs_{static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)} { trim(); }

    void multiply(uint32_t factor) {
        uint64_t carry = 0;
        for (uint32_t& limb : limbs_) {
            const uint64_t p = uint64_t{limb} * factor + carry;
            limb = static_cast<uint32_t>(p);
            carry = p >> 32;
        }
        if (carry) limbs_.push_back(static_cast<uint32_t>(carry));
    }
    void shift_left(int bits) {
        for (; bits >= 31; bits -= 31) multiply(1u << 31);
        if (bits > 0) multiply(1u << bits);
    }
    // Divides in place and returns the remainder.
    uint32_t divide(uint32_t divisor) {
        uint64_t rest = 0;
        for (size_t k = limbs_.size(); k-- > 0;) {
            const uint64_t cur = (rest << 32) | limbs_[k];
            limbs_[k] = static_cast<uint32_t>(cur / divisor);
            rest = cur % divisor;
        }
        trim();
        return static_cast<uint32_t>(rest);
    }
    bool zero() const { return limbs_.empty(); }

    std::string decimal_digits() {
        constexpr uint32_t kChunk = 1000000000u;  // nine digits at a time
        std::string reversed;
        while (!zero()) {
            uint32_t part = divide(kChunk);
            for (int d = 0; d < 9; ++d, part /= 10) reversed += static_cast<char>('0' + part % 10);
        }
        while (reversed.size() > 1 && reversed.back() == '0') reversed.pop_back();
        return std::string(reversed.rbegin(), reversed.rend());
    }

private:
    void trim() {
        while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
    }
    std::vector<uint32_t> limbs_;
};

// The parts of an x87 extended value: sign, 64-bit significand with its explicit integer bit,
// 15-bit biased exponent.
struct ExtendedParts {
    bool negative;
    uint64_t significand;
    int exponent;
};

ExtendedParts split(long double v) {
    uint8_t bytes[10];
    std::memcpy(bytes, &v, sizeof bytes);
    ExtendedParts parts;
    std::memcpy(&parts.significand, bytes, 8);
    const uint16_t top = static_cast<uint16_t>(bytes[8] | (bytes[9] << 8));
    parts.negative = (top & 0x8000) != 0;
    parts.exponent = top & 0x7FFF;
    return parts;
}

constexpr int kExponentBias = 16383;
constexpr int kFractionBits = 63;
constexpr uint32_t kFivePow13 = 1220703125u;  // the largest power of five in 32 bits

// The exact decimal digits of significand x 2^power (no leading zeros), and the power of ten of
// the last digit.
std::string exact_digits(uint64_t significand, int power, int& last_digit_power) {
    while ((significand & 1) == 0) {
        significand >>= 1;
        ++power;
    }
    BigNumber n(significand);
    last_digit_power = 0;
    if (power >= 0) {
        n.shift_left(power);
    } else {
        // m / 2^k = m x 5^k / 10^k
        int k = -power;
        last_digit_power = power;
        for (; k >= 13; k -= 13) n.multiply(kFivePow13);
        for (; k > 0; --k) n.multiply(5);
    }
    return n.decimal_digits();
}

}  // namespace

std::wstring scientific_text(long double value, wchar_t decimal_separator) {
    const ExtendedParts parts = split(value);
    if (parts.exponent == 0x7FFF) {
        if ((parts.significand << 1) != 0) return L"NAN";
        return parts.negative ? L"-INF" : L"INF";
    }
    std::wstring text;
    if (parts.significand == 0) {
        text = L"0";
        text += decimal_separator;
        return text + L"00e0";
    }
    // Denormals have the exponent of the smallest normal value.
    const int binary_power = (parts.exponent == 0 ? 1 : parts.exponent) - kExponentBias - kFractionBits;
    int last_digit_power = 0;
    const std::string digits = exact_digits(parts.significand, binary_power, last_digit_power);

    int exponent = static_cast<int>(digits.size()) - 1 + last_digit_power;
    int kept = 0;  // the three significant digits as one number, 100 to 999
    for (size_t k = 0; k < 3; ++k) kept = kept * 10 + (k < digits.size() ? digits[k] - '0' : 0);
    if (digits.size() > 3 && digits[3] >= '5') ++kept;
    if (kept == 1000) {
        kept = 100;
        ++exponent;
    }
    if (parts.negative) text += L'-';
    text += static_cast<wchar_t>(L'0' + kept / 100);
    text += decimal_separator;
    text += static_cast<wchar_t>(L'0' + kept / 10 % 10);
    text += static_cast<wchar_t>(L'0' + kept % 10);
    text += L'e';
    text += std::to_wstring(exponent);
    return text;
}

}  // namespace ryx
