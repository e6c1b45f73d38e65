// Build-time tool: writes the host's two fixed lookup tables, LKUP16.bin
// and LKUP256.bin, into the given folder for hosts that embed them as
// RAWDATA resources.
#include <cstdio>
#include <string>

#include "colour/fixed_lookup_builder.h"

namespace {

bool WriteTable(const std::string &path, const std::array<uint8_t, qz::kFixedLookupBytes> &t) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(t.data(), 1, t.size(), f) == t.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1];
    if (!WriteTable(folder + "/LKUP16.bin", qz::BuildFixedLookup(qz::FixedPalette16)) ||
        !WriteTable(folder + "/LKUP256.bin", qz::BuildFixedLookup(qz::FixedPalette256))) {
        std::fprintf(stderr, "%s: cannot write the tables into %s\n", argv[0], folder.c_str());
        return 1;
    }
    return 0;
}
