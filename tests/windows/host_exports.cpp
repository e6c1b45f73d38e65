/*
 * Loads QZDXF32.DLL once and fills an Exports with typed pointers to its functions. Each pointer
 * is looked up by the name that kExportNames holds for its ordinal. Library keeps the result in a
 * function-local static, so the first caller pays for the load and every test after it shares the
 * same module and pointers. A failed load prints the Win32 error and ends the process with exit
 * code 2 instead of leaving every pointer null.
 */
#include "host_exports.h"

#include <cstdio>
#include <cstdlib>

namespace host {

// The position in this table is the contract: index + 1 must be the export's ordinal, because the
// export tests compare the lookup by this name with the lookup by that ordinal; ConvertDxf, last
// at index 31, is ordinal 32.
const char *const kExportNames[kExportCount] = {
    "InitDLL",           "readdxftowmf",       "readdxftoddb",       "readdxftodib",
    "getdxfinfo",        "readdxftowmfstream", "readdxftoddbstream", "readdxftodibstream",
    "getdxfinfostream",  "GetColorsInPalette", "DIB1to4",            "DIB4To8",
    "DIB8To24",          "DIB1To24",           "DIB4To24",           "DIB1To8",
    "DIB24To1",          "DIB8To1",            "DIB4To1",            "ImgIncreaseColors",
    "ImgReduceColors",   "DitherToBW",         "ReduceColorToColor", "ColorToGrayscale",
    "GetPalette",        "ConvertDib",         "ConvertDib2",        "ReduceDib2",
    "ReduceDib",         "GetDxfLastError",    "FormatDxfLastError", "ConvertDxf",
};

namespace {

// Looks up by name, not by ordinal, so a name the DLL lacks leaves the field null; the cast
// through void * turns the FARPROC into the field's own function type.
template <class F> void Resolve(HMODULE m, int ordinal, F &out) {
    out = reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(m, kExportNames[ordinal - 1])));
}

Exports Load() {
    Exports e;
    e.module = LoadLibraryA("QZDXF32.DLL");
    if (!e.module) {
        std::fprintf(stderr, "cannot load QZDXF32.DLL (error %lu)\n", GetLastError());
        std::exit(2);
    }
    // n walks the table in step with these lines, so a new export must be added here at the same
    // position it takes in kExportNames, or every later field gets a neighbour's address.
    int n = 1;
    Resolve(e.module, n++, e.InitDLL);
    Resolve(e.module, n++, e.readdxftowmf);
    Resolve(e.module, n++, e.readdxftoddb);
    Resolve(e.module, n++, e.readdxftodib);
    Resolve(e.module, n++, e.getdxfinfo);
    Resolve(e.module, n++, e.readdxftowmfstream);
    Resolve(e.module, n++, e.readdxftoddbstream);
    Resolve(e.module, n++, e.readdxftodibstream);
    Resolve(e.module, n++, e.getdxfinfostream);
    Resolve(e.module, n++, e.GetColorsInPalette);
    Resolve(e.module, n++, e.DIB1to4);
    Resolve(e.module, n++, e.DIB4To8);
    Resolve(e.module, n++, e.DIB8To24);
    Resolve(e.module, n++, e.DIB1To24);
    Resolve(e.module, n++, e.DIB4To24);
    Resolve(e.module, n++, e.DIB1To8);
    Resolve(e.module, n++, e.DIB24To1);
    Resolve(e.module, n++, e.DIB8To1);
    Resolve(e.module, n++, e.DIB4To1);
    Resolve(e.module, n++, e.ImgIncreaseColors);
    Resolve(e.module, n++, e.ImgReduceColors);
    Resolve(e.module, n++, e.DitherToBW);
    Resolve(e.module, n++, e.ReduceColorToColor);
    Resolve(e.module, n++, e.ColorToGrayscale);
    Resolve(e.module, n++, e.GetPalette);
    Resolve(e.module, n++, e.ConvertDib);
    Resolve(e.module, n++, e.ConvertDib2);
    Resolve(e.module, n++, e.ReduceDib2);
    Resolve(e.module, n++, e.ReduceDib);
    Resolve(e.module, n++, e.GetDxfLastError);
    Resolve(e.module, n++, e.FormatDxfLastError);
    Resolve(e.module, n++, e.ConvertDxf);
    return e;
}

}  // namespace

const Exports &Library() {
    // Initialised on first call only, and thread-safely under C++11 rules.
    static const Exports exports = Load();
    return exports;
}

}  // namespace host
