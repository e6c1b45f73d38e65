// The quantiser and one-call conversions of `qzdxf dib`: ReduceDib,
// ReduceDib2, ConvertDib and ConvertDib2 over a packed DIB's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qzdxf.h"

namespace qzcli {

bool IsQuantizerOperation(const std::string &name);
const char *QuantizerUsage();

// Runs the named operation with its "BITS[,DITHER]" argument on the DIB's
// bytes, which then hold the result. False, with the reason printed, when
// the library refuses.
bool RunQuantizerOperation(const std::string &name, const std::string &argText, std::string &dib);

// The DIB's pixels as 24-bit rows, bottom row first, each padded to 4
// bytes; empty for a DIB this cannot read.
std::vector<uint8_t> DibRows24(const std::string &dib);

}  // namespace qzcli
