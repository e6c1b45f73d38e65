// Helpers for the graphics module's tests: a memory DC on a true-colour
// bitmap, and pictures of it as text rows.
#pragma once

#include <string>
#include <vector>

#include "support.h"

namespace qztest {

// A memory DC holding a white true-colour bitmap; everything is released
// when the canvas goes.
class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height) {
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        bitmap_ = CreateCompatibleBitmap(screen, width, height);
        ReleaseDC(nullptr, screen);
        old_ = SelectObject(dc_, bitmap_);
        PatBlt(dc_, 0, 0, width, height, WHITENESS);
    }
    ~Canvas() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Device pixels, whatever mapping the DC has now.
    std::vector<COLORREF> Pixels() const {
        std::vector<COLORREF> out;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width_;
        info.bmiHeader.biHeight = -height_;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        std::vector<uint32_t> raw(size_t(width_) * size_t(height_));
        GetDIBits(dc_, bitmap_, 0, UINT(height_), raw.data(), &info, DIB_RGB_COLORS);
        for (uint32_t p : raw) out.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
        return out;
    }

    // '.' white, '#' black, 'o' any other colour.
    std::vector<std::string> Rows() const {
        auto pixels = Pixels();
        std::vector<std::string> rows;
        for (int y = 0; y < height_; ++y) {
            std::string row;
            for (int x = 0; x < width_; ++x) {
                COLORREF c = pixels[size_t(y) * size_t(width_) + size_t(x)];
                row += c == RGB(255, 255, 255) ? '.' : c == 0 ? '#' : 'o';
            }
            rows.push_back(row);
        }
        return rows;
    }

private:
    int width_, height_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
};

inline std::string Joined(const std::vector<std::string> &rows) {
    std::string s;
    for (const auto &r : rows) s += r + "\n";
    return s;
}

}  // namespace qztest
