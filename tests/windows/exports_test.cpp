// The DLL as a host loads it: every export by name and by ordinal, and the
// frame's answers that need no drawing.
#include <gtest/gtest.h>

#include <cstring>

#include "host_exports.h"

namespace {

TEST(HostExports, EveryExportResolvesByNameAndOrdinalToOneAddress) {
    HMODULE m = host::Library().module;
    // Ordinals run from 1 to kExportCount; the names array is indexed from 0.
    for (int ordinal = 1; ordinal <= host::kExportCount; ++ordinal) {
        FARPROC byName = GetProcAddress(m, host::kExportNames[ordinal - 1]);
        FARPROC byOrdinal = GetProcAddress(m, MAKEINTRESOURCEA(ordinal));
        EXPECT_NE(byName, nullptr) << host::kExportNames[ordinal - 1];
        EXPECT_EQ(byName, byOrdinal) << host::kExportNames[ordinal - 1] << " @" << ordinal;
    }
    // Ordinal 33, one past the last export, must resolve to nothing.
    EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCEA(host::kExportCount + 1)), nullptr);
}

TEST(HostExports, InitDllAnswersOne) { EXPECT_EQ(host::Library().InitDLL(0, "host"), 1); }

TEST(HostExports, StreamFormRefusesAnAddressInNoGlobalBlock) {
    // A static array lives in the image, not in a global block, so the stream form must answer -1
    // and leave the preset 11, 22 and 33 untouched, with nothing written to the outputs.
    static const char notGlobal[] = "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n";
    short w = 11, h = 22, bits = 33;
    EXPECT_EQ(host::Library().getdxfinfostream(notGlobal, sizeof notGlobal, &w, &h, &bits), -1);
    EXPECT_EQ(w, 11);
    EXPECT_EQ(h, 22);
    EXPECT_EQ(bits, 33);
    HGLOBAL dib = nullptr;
    // A null address with size 0 is refused the same way, and the output handle stays null.
    EXPECT_EQ(host::Library().readdxftodibstream(nullptr, 0, 8, 0, &dib, nullptr, 0), -1);
    EXPECT_EQ(dib, nullptr);
}

TEST(HostExports, LibraryStringTableHoldsItsMessages) {
    // The module already loaded by Library must be the one found by name.
    HMODULE m = GetModuleHandleA("QZDXF32.DLL");
    ASSERT_EQ(m, host::Library().module);
    char text[80];
    // The negative ids wrap to large UINT values when cast, e.g. -86 becomes 4294967210;
    // LoadStringA answers a length above 0 only when that string is present.
    for (int id : {-86, -91, -100, -102, -103})
        EXPECT_GT(LoadStringA(m, static_cast<UINT>(id), text, sizeof text), 0) << id;
}

}  // namespace
