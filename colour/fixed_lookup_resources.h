// For hosts: makes sure the two fixed lookup tables are among the host's
// own resources, where the library looks for "LKUP16" and "LKUP256" of
// type "RAWDATA". Off Windows (the command-line tool, the native tests)
// the tables are built here and registered under the null module; a
// Windows host embeds the generated LKUP16.bin and LKUP256.bin in its .rc
// and this only checks they are there. Header-only, so the library itself
// never carries the tables.
#pragma once

#include "colour/fixed_lookup_builder.h"

namespace qz {

// True when both tables are available to the library.
inline bool RegisterFixedLookupResources() {
#ifdef _WIN32
    return FindResourceA(nullptr, "LKUP16", "RAWDATA") &&
           FindResourceA(nullptr, "LKUP256", "RAWDATA");
#else
    static const auto small = BuildFixedLookup(FixedPalette16);
    static const auto large = BuildFixedLookup(FixedPalette256);
    return QzAddRawResource(nullptr, "LKUP16", "RAWDATA", small.data(), kFixedLookupBytes) &&
           QzAddRawResource(nullptr, "LKUP256", "RAWDATA", large.data(), kFixedLookupBytes);
#endif
}

}  // namespace qz
