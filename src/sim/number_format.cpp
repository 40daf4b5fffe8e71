#include "sim/number_format.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace ryx {

namespace {

// A non-negative integer as large as the exact value of any extended float gets (below 2^16447,
// or a 64-bit significand times 5^16508), in 32-bit limbs from the lowest, on the stack.
class BigNumber {
public:
    explicit BigNumber(uint64_t v) : size_(0) {
        limbs_[0] = static_cast<uint32_t>(v);
        limbs_[1] = static_cast<uint32_t>(v >> 32);
        size_ = 2;
        trim();
    }

    void multiply(uint32_t factor) {
        uint64_t carry = 0;
        for (int k = 0; k < size_; ++k) {
            const uint64_t p = uint64_t{limbs_[k]} * factor + carry;
            limbs_[k] = static_cast<uint32_t>(p);
            carry = p >> 32;
        }
        if (carry) limbs_[size_++] = static_cast<uint32_t>(carry);
    }
    void shift_left(int bits) {
        for (; bits >= 31; bits -= 31) multiply(1u << 31);
        if (bits > 0) multiply(1u << bits);
    }
    // Divides in place and returns the remainder.
    uint32_t divide(uint32_t divisor) {
        uint32_t rest = 0;
        for (int k = size_; k-- > 0;) {
            // rest < divisor, so the quotient fits 32 bits: one divl.
            uint32_t q;
            __asm__("divl %4" : "=a"(q), "=d"(rest) : "a"(limbs_[k]), "d"(rest), "rm"(divisor));
            limbs_[k] = q;
        }
        trim();
        return rest;
    }
    bool zero() const { return size_ == 0; }

    // The count of decimal digits and the first four of them (missing ones as 0).
    void leading_digits(int& count, int (&first)[4]) {
        constexpr uint32_t kChunk = 1000000000u;  // nine digits at a time
        uint32_t top = 0, below = 0;
        int chunks = 0;
        while (!zero()) {
            below = top;
            top = divide(kChunk);
            ++chunks;
        }
        char digits[18];
        int n = 0;
        char top_digits[9];
        int t = 0;
        for (uint32_t v = top; v != 0; v /= 10) top_digits[t++] = static_cast<char>(v % 10);
        for (int k = t; k-- > 0;) digits[n++] = top_digits[k];
        uint32_t scale = 100000000u;
        for (int k = 0; k < 9 && chunks > 1; ++k, scale /= 10) digits[n++] = static_cast<char>(below / scale % 10);
        count = chunks == 0 ? 0 : 9 * (chunks - 1) + t;
        for (int k = 0; k < 4; ++k) first[k] = k < n && k < count ? digits[k] : 0;
    }

private:
    void trim() {
        while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
    }
    static constexpr int kLimbs = 1250;
    uint32_t limbs_[kLimbs];
    int size_;
};

}  // namespace

// The parts of an x87 extended value: sign, 64-bit significand with its explicit integer bit,
// 15-bit biased exponent.
struct ExtendedParts {
    bool negative;
    uint64_t significand;
    int exponent;
};

// One 80-bit store, read back as integers.
static ExtendedParts split(long double v) {
    typedef long double stored_extended __attribute__((aligned(1), may_alias));
    uint8_t bytes[16];
    *reinterpret_cast<stored_extended*>(bytes) = v;
    ExtendedParts parts;
    std::memcpy(&parts.significand, bytes, 8);
    uint16_t top;
    std::memcpy(&top, bytes + 8, 2);
    parts.negative = (top & 0x8000) != 0;
    parts.exponent = top & 0x7FFF;
    return parts;
}

namespace {

constexpr int kExponentBias = 16383;
constexpr int kFractionBits = 63;
constexpr uint32_t kFivePow13 = 1220703125u;  // the largest power of five in 32 bits

// The count of exact decimal digits of significand x 2^power (no leading zeros), their first four,
// and the power of ten of the last digit.
void exact_digits(uint64_t significand, int power, int& count, int (&first)[4], int& last_digit_power) {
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
    n.leading_digits(count, first);
}

// Powers of ten that an extended value holds exactly: 10^27 = 2^27 x 5^27, and 5^27 < 2^64.
constexpr int kExactPowers = 27;
struct PowersOfTen {
    long double p[kExactPowers + 1];
    constexpr PowersOfTen() : p() {
        long double v = 1;
        for (int k = 0; k <= kExactPowers; ++k, v *= 10) p[k] = v;
    }
};
constexpr PowersOfTen kPowersOfTen;

// The three digits of `magnitude` x 10^(2 - exponent) rounded half up, when that product lies in
// [100, 1000] and one rounded multiplication or division by an exact power of ten decides them.
// Rounding is monotone and the halfway points are extended values, so a rounded product above
// (below) a halfway point comes from an exact one above (below) it; only a product on the point
// leaves the digits to the exact routine. 0 then; -1 when the product is below 100, -2 when it
// is beyond 1000. Under the library's arithmetic: rounding to nearest.
inline __attribute__((always_inline)) int scaled_digits(long double magnitude, int exponent) {
    const int k = 2 - exponent;
    if (k > kExactPowers || k < -kExactPowers) return 0;
    const long double y = k >= 0 ? magnitude * kPowersOfTen.p[k] : magnitude / kPowersOfTen.p[-k];
    if (y < 100) return -1;
    if (y > 1000) return -2;
    int32_t nearest;  // within a half of y; exactly representable, as is y - nearest
    __asm__("fistl %0" : "=m"(nearest) : "t"(y));
    const long double rest = y - nearest;
    if (rest == 0.5L || rest == -0.5L) return 0;
    return nearest;
}

}  // namespace

void NumberText::put_scientific(bool negative, int kept, int exponent, wchar_t decimal_separator) {
    if (kept == 1000) {
        kept = 100;
        ++exponent;
    }
    if (negative) put(L'-');
    put(static_cast<wchar_t>(L'0' + kept / 100));
    put(decimal_separator);
    put(static_cast<wchar_t>(L'0' + kept / 10 % 10));
    put(static_cast<wchar_t>(L'0' + kept % 10));
    put(L'e');
    if (exponent < 0) put(L'-');
    wchar_t digits[8];
    int n = 0;
    for (unsigned v = exponent < 0 ? -exponent : exponent; n == 0 || v != 0; v /= 10)
        digits[n++] = static_cast<wchar_t>(L'0' + v % 10);
    while (n > 0) put(digits[--n]);
}

bool NumberText::put_special(const ExtendedParts& parts, wchar_t decimal_separator) {
    if (parts.exponent == 0x7FFF) {
        if ((parts.significand << 1) != 0) {
            for (wchar_t c : {L'N', L'A', L'N'}) put(c);
        } else {
            if (parts.negative) put(L'-');
            for (wchar_t c : {L'I', L'N', L'F'}) put(c);
        }
        return true;
    }
    if (parts.significand == 0) {
        put(L'0');
        put(decimal_separator);
        for (wchar_t c : {L'0', L'0', L'e', L'0'}) put(c);
        return true;
    }
    return false;
}

void NumberText::put_exact(const ExtendedParts& parts, wchar_t decimal_separator) {
    // Denormals have the exponent of the smallest normal value.
    const int binary_power = (parts.exponent == 0 ? 1 : parts.exponent) - kExponentBias - kFractionBits;
    int last_digit_power = 0;
    int count = 0, first[4];
    exact_digits(parts.significand, binary_power, count, first, last_digit_power);
    const int exponent = count - 1 + last_digit_power;
    int kept = first[0] * 100 + first[1] * 10 + first[2];  // the three significant digits, 100 to 999
    if (count > 3 && first[3] >= 5) ++kept;
    put_scientific(parts.negative, kept, exponent, decimal_separator);
}

NumberText NumberText::exact(long double value, wchar_t decimal_separator) {
    NumberText t;
    const ExtendedParts parts = split(value);
    if (!t.put_special(parts, decimal_separator)) t.put_exact(parts, decimal_separator);
    return t;
}

NumberText::NumberText(long double value, wchar_t decimal_separator) {
    const ExtendedParts parts = split(value);
    if (put_special(parts, decimal_separator)) return;
    // A normal value lies in [2^b, 2^(b+1)), so its decimal exponent is floor(b log10 2) or one
    // more; an unnormal or denormal one goes the exact way.
    if (parts.exponent != 0 && (parts.significand >> 63) != 0) {
        const int b = parts.exponent - kExponentBias;
        int exponent = static_cast<int>((int64_t{b} * 1262611) >> 22);  // floor(b log10 2), 1262611 = log10 2 x 2^22
        const long double magnitude = std::fabs(value);
        int kept = scaled_digits(magnitude, exponent);
        if (kept < 0) kept = scaled_digits(magnitude, exponent += kept == -1 ? -1 : 1);
        if (kept > 0) {
            put_scientific(parts.negative, kept, exponent, decimal_separator);
            return;
        }
    }
    put_exact(parts, decimal_separator);
}

}  // namespace ryx
