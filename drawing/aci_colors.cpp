// The index colours are built at compile time: seven named colours, 24 hues
// in 15 degree steps, each at five levels in a full and a pale form
// (indices 10 to 249), and six grays. A hue's colour is given in quarters
// per component; the level factor n and the pale form mix it towards white.
#include "drawing/aci_colors.h"

namespace qz {
namespace {

constexpr COLORREF Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

struct Quarters {
    uint32_t r, g, b;
};

constexpr Quarters HueQuarters(uint32_t h) {
    const uint32_t k = h % 4;
    switch (h / 4) {
        case 0: return {4, k, 0};
        case 1: return {4 - k, 4, 0};
        case 2: return {0, 4, k};
        case 3: return {0, 4 - k, 4};
        case 4: return {k, 0, 4};
        default: return {4, 0, 4 - k};
    }
}

constexpr uint32_t Component(uint32_t q, uint32_t n, bool pale) {
    return pale ? 255 * n * (4 + q) / 160 : 255 * n * q / 80;
}

constexpr AciColorTable BuildAciColors() {
    AciColorTable t{};
    t[0] = Rgb(0, 0, 0);
    t[1] = Rgb(255, 0, 0);
    t[2] = Rgb(255, 255, 0);
    t[3] = Rgb(0, 255, 0);
    t[4] = Rgb(0, 255, 255);
    t[5] = Rgb(0, 0, 255);
    t[6] = Rgb(255, 0, 255);
    t[7] = t[8] = t[9] = Rgb(255, 255, 255);
    constexpr uint32_t levels[5] = {20, 13, 10, 6, 3};
    for (uint32_t h = 0; h < 24; ++h) {
        const Quarters q = HueQuarters(h);
        for (uint32_t l = 0; l < 5; ++l) {
            for (uint32_t s = 0; s < 2; ++s) {
                const uint32_t n = levels[l];
                t[10 + 10 * h + 2 * l + s] =
                    Rgb(Component(q.r, n, s), Component(q.g, n, s), Component(q.b, n, s));
            }
        }
    }
    constexpr uint32_t grays[6] = {84, 118, 152, 186, 220, 255};
    for (uint32_t i = 0; i < 6; ++i) t[250 + i] = Rgb(grays[i], grays[i], grays[i]);
    return t;
}

}  // namespace

constinit const AciColorTable kAciColors = BuildAciColors();

void CopyAciPalette(RGBQUAD *out256) {
    for (size_t i = 0; i < kAciColors.size(); ++i) {
        const COLORREF c = kAciColors[i];
        out256[i].rgbRed = static_cast<BYTE>(c & 0xFF);
        out256[i].rgbGreen = static_cast<BYTE>((c >> 8) & 0xFF);
        out256[i].rgbBlue = static_cast<BYTE>((c >> 16) & 0xFF);
        out256[i].rgbReserved = 0;
    }
}

}  // namespace qz
