// A fixed sequence of GDI drawing calls, made on any DC with nothing but
// Win32 calls, so that the native platform layer and a Windows GDI can be
// compared on the same work: record it into a metafile on both and compare
// the records, play both metafiles into 800 x 600 bitmaps and compare the
// pixels. Everything it creates it deletes; it leaves the DC's pen, brush
// and font as it found them.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include "qzdxf/win32.h"
#endif

namespace gdiseq {

// The logical space the sequence draws in (its window extent).
constexpr int kWidth = 1000;
constexpr int kHeight = 750;

// The texts it writes, so that a comparison can find where they land.
struct TextCall {
    int x, y;
    int height;      // CreateFontA height
    int escapement;  // tenths of a degree
    UINT align;
    const char *text;
};
const TextCall *Texts(int *count);

// One of those text calls alone, with the font it is drawn with in the
// sequence; the DC's font is left as it was.
void DrawTextCall(HDC dc, const TextCall &text);

void DrawSequence(HDC dc);

}  // namespace gdiseq
