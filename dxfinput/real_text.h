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

}  // namespace qz
