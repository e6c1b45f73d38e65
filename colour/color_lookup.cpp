#include "colour/color_lookup.h"

#include <cstring>

#include "colour/colour_tables.h"
#include "core/global_block.h"

namespace qz {

namespace {

// Copies the host's table into the cells; false when the host has none or
// a shorter one, which would leave cells no mapping pass may read.
bool CopyHostTable(const char *name, uint16_t *cells) {
    HRSRC found = FindResourceA(nullptr, name, "RAWDATA");
    if (!found || SizeofResource(nullptr, found) < sizeof(ColorLookup::cells)) return false;
    HGLOBAL loaded = LoadResource(nullptr, found);
    const void *bytes = loaded ? LockResource(loaded) : nullptr;
    if (bytes) std::memcpy(cells, bytes, sizeof(ColorLookup::cells));
    if (loaded) FreeResource(loaded);
    return bytes != nullptr;
}

}  // namespace

ColorLookup *LoadFixedLookup(long colors) {
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, sizeof(ColorLookup));
    if (!block) return nullptr;
    auto *lookup = static_cast<ColorLookup *>(GlobalLock(block));
    if (!lookup) {
        GlobalFree(block);
        return nullptr;
    }
    std::memset(lookup->palette, 0, sizeof lookup->palette);
    bool small = colors <= 16;
    if (small)
        std::memcpy(lookup->palette, FixedPalette16.data(), sizeof FixedPalette16);
    else
        std::memcpy(lookup->palette, FixedPalette256.data(), sizeof FixedPalette256);
    if (!CopyHostTable(small ? "LKUP16" : "LKUP256", lookup->cells)) {
        FreeColorLookup(lookup);
        return nullptr;
    }
    return lookup;
}

void FreeColorLookup(ColorLookup *lookup) { FreeLockedRecord(lookup); }

}  // namespace qz
