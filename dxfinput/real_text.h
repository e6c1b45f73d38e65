// Text to real number, as the C library's conversion reads it in the "C"
// locale, whatever the process locale is.
#pragma once

namespace qz {

// Reads the longest prefix of [text, limit) that forms a number: leading
// white space (not line breaks), an optional sign, digits with an optional
// decimal point, an optional exponent; also "inf", "infinity" and "nan".
// Text that holds no number gives 0. *stop receives the first byte not
// used (text when nothing was read). Overflow gives an infinity, underflow
// a zero, each with the number's sign.
double ParseReal(const char *text, const char *limit, const char **stop);

// What a real group holds: the number rounded to a 32-bit float, or 0 when
// it is not a number or lies beyond the float's range (NaN, the
// infinities, 1e400 and also 1e39). Such values are no more a coordinate
// than text that holds no number, and as floats they would pass NaN
// through every comparison of the boxes and the raster size.
float StoredReal(double value);
// The same rule for a reader that keeps reals in double precision: 0 for
// what is not a finite double, the number itself otherwise.
double ExactReal(double value);
// The real a group holds, by the reader's precision.
inline double GroupReal(double value, bool exact) { return exact ? ExactReal(value) : StoredReal(value); }

}  // namespace qz
