// Text to real number without the process locale.
//
// Method: the sign and the white space are taken here; the rest goes to
// std::from_chars, which reads the same digits, point and exponent as the
// C conversion but is exact, locale-free and fast. What from_chars reports
// as out of range is decided here by the number's decimal magnitude:
// beyond the largest double it is an infinity, below the smallest a zero.
// Plain decimals of at most 15 digits without an exponent, which is what
// drawings mostly hold, take a shorter road first: their digits form an
// exact integer and 10 to the power of the fraction digits is exact, so one
// division rounds correctly, to the same double from_chars would give.
#include "dxfinput/real_text.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qz {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal exponent of the first significant digit of a number that
// from_chars found out of range (its text is [p, q)): positive means huge.
int64_t DecimalMagnitude(const char *p, const char *q) {
    int64_t magnitude = 0;
    bool significant = false;
    bool fraction = false;
    for (; p < q && (IsDigit(*p) || *p == '.'); ++p) {
        if (*p == '.') {
            fraction = true;
        } else if (!significant && *p == '0') {
            if (fraction) --magnitude;
        } else {
            significant = true;
            if (!fraction) ++magnitude;
        }
    }
    if (p < q && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = p < q && *p == '-';
        if (p < q && (*p == '-' || *p == '+')) ++p;
        int64_t exponent = 0;
        for (; p < q && IsDigit(*p); ++p)
            if (exponent < 100000000) exponent = exponent * 10 + (*p - '0');
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude;
}

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The plain decimal at p ("12", "12.5", ".5", "5."); false when the text
// is anything else or has more than 15 digits, for from_chars to read.
bool ParsePlainDecimal(const char *p, const char *limit, double &value, const char *&stop) {
    uint64_t digits = 0;
    int count = 0;
    int fraction = 0;
    const char *q = p;
    for (; q < limit && IsDigit(*q); ++q, ++count) digits = digits * 10 + uint64_t(*q - '0');
    if (q < limit && *q == '.') {
        for (++q; q < limit && IsDigit(*q); ++q, ++count, ++fraction) digits = digits * 10 + uint64_t(*q - '0');
    }
    if (count == 0 || count > 15) return false;
    if (q < limit && (*q == 'e' || *q == 'E')) return false;
    value = double(digits) / kPowersOfTen[fraction];
    stop = q;
    return true;
}

}  // namespace

double ParseReal(const char *text, const char *limit, const char **stop) {
    const char *p = text;
    while (p < limit && IsBlank(*p)) ++p;
    bool negative = false;
    if (p < limit && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    // from_chars takes a minus sign of its own; a second sign is no number.
    if (p == limit || *p == '-' || *p == '+') {
        *stop = text;
        return 0.0;
    }
    double value = 0.0;
    if (ParsePlainDecimal(p, limit, value, *stop)) return negative ? -value : value;
    auto [end, ec] = std::from_chars(p, limit, value, std::chars_format::general);
    if (ec == std::errc::invalid_argument) {
        *stop = text;
        return 0.0;
    }
    if (ec == std::errc::result_out_of_range)
        value = DecimalMagnitude(p, end) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    *stop = end;
    return negative ? -value : value;
}

float StoredReal(double value) {
    if (!std::isfinite(value) || std::fabs(value) > double(FLT_MAX)) return 0.0f;
    return static_cast<float>(value);
}

double ExactReal(double value) { return std::isfinite(value) ? value : 0.0; }

}  // namespace qz
