// The library as a Windows host sees it: loaded with LoadLibrary, every
// export resolved by name (and checked against its ordinal).
#pragma once

#include <windows.h>

#include "qzdxf.h"

namespace host {

struct Exports {
    HMODULE module = nullptr;
    decltype(&::InitDLL) InitDLL = nullptr;
    decltype(&::readdxftowmf) readdxftowmf = nullptr;
    decltype(&::readdxftoddb) readdxftoddb = nullptr;
    decltype(&::readdxftodib) readdxftodib = nullptr;
    decltype(&::getdxfinfo) getdxfinfo = nullptr;
    decltype(&::readdxftowmfstream) readdxftowmfstream = nullptr;
    decltype(&::readdxftoddbstream) readdxftoddbstream = nullptr;
    decltype(&::readdxftodibstream) readdxftodibstream = nullptr;
    decltype(&::getdxfinfostream) getdxfinfostream = nullptr;
    decltype(&::GetColorsInPalette) GetColorsInPalette = nullptr;
    decltype(&::DIB1to4) DIB1to4 = nullptr;
    decltype(&::DIB4To8) DIB4To8 = nullptr;
    decltype(&::DIB8To24) DIB8To24 = nullptr;
    decltype(&::DIB1To24) DIB1To24 = nullptr;
    decltype(&::DIB4To24) DIB4To24 = nullptr;
    decltype(&::DIB1To8) DIB1To8 = nullptr;
    decltype(&::DIB24To1) DIB24To1 = nullptr;
    decltype(&::DIB8To1) DIB8To1 = nullptr;
    decltype(&::DIB4To1) DIB4To1 = nullptr;
    decltype(&::ImgIncreaseColors) ImgIncreaseColors = nullptr;
    decltype(&::ImgReduceColors) ImgReduceColors = nullptr;
    decltype(&::DitherToBW) DitherToBW = nullptr;
    decltype(&::ReduceColorToColor) ReduceColorToColor = nullptr;
    decltype(&::ColorToGrayscale) ColorToGrayscale = nullptr;
    decltype(&::GetPalette) GetPalette = nullptr;
    decltype(&::ConvertDib) ConvertDib = nullptr;
    decltype(&::ConvertDib2) ConvertDib2 = nullptr;
    decltype(&::ReduceDib2) ReduceDib2 = nullptr;
    decltype(&::ReduceDib) ReduceDib = nullptr;
    decltype(&::GetDxfLastError) GetDxfLastError = nullptr;
    decltype(&::FormatDxfLastError) FormatDxfLastError = nullptr;
    decltype(&::ConvertDxf) ConvertDxf = nullptr;
};

// The exports in ordinal order (index + 1 is the ordinal).
inline constexpr int kExportCount = 32;
extern const char *const kExportNames[kExportCount];

// Loads QZDXF32.DLL from beside the program once; every test shares it.
const Exports &Library();

}  // namespace host
