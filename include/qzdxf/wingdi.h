/*
 * The GDI and window-system subset of qzdxf's own Win32 layer: metafiles,
 * device contexts, pens, brushes, fonts, bitmaps, palettes and DIB
 * transfer. Included by qzdxf/win32.h; not meant to be included alone.
 */
#ifndef QZDXF_WINGDI_H
#define QZDXF_WINGDI_H

#ifdef __cplusplus
extern "C" {
#endif

/* stock objects */
#define WHITE_BRUSH 0
/* GetStockObject indices, not handles; the numbers between them are not defined here, and
   HOLLOW_BRUSH is the same object as NULL_BRUSH. */
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_PALETTE 15

/* pens and brushes */
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL

/* object types (GetObjectType) */
#define OBJ_PEN 1
/* GetObjectType answers, not ordered by value: OBJ_METAFILE is 9, below OBJ_MEMDC at 10.
   OBJ_METADC marks a DC that records into a metafile. */
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_METADC 4
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_MEMDC 10
#define OBJ_METAFILE 9

/* mapping */
#define MM_TEXT 1
/* Under MM_ANISOTROPIC the window and viewport extents scale each axis on its own: a window of
   1000 x 500 on a viewport of 800 x 600 scales x by 0.8 and y by 1.2, as a stretched fit needs. */
#define MM_ANISOTROPIC 8

/* text */
#define TA_NOUPDATECP 0
/* TA_LEFT, TA_TOP and TA_NOUPDATECP are all 0, the defaults. TA_CENTER (6) contains TA_RIGHT's bit
   2 and TA_BASELINE (24) contains TA_BOTTOM's bit 8, so test with (align & 6) == TA_CENTER, not
   align & TA_CENTER. */
#define TA_LEFT 0
#define TA_TOP 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_BOTTOM 8
#define TA_BASELINE 24
/* SetBkMode values: TRANSPARENT leaves the cell behind text unpainted; OPAQUE fills it with the
   background colour. */
#define TRANSPARENT 1
#define OPAQUE 2
#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define OUT_TT_PRECIS 4
#define OUT_TT_ONLY_PRECIS 7
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
/* A family sits in the high nibble and a pitch in the low bits of one byte: FF_SWISS |
   VARIABLE_PITCH is 0x22. */
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30

/* raster */
#define SRCCOPY 0x00CC0020
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
/* DIB_RGB_COLORS means the colour table holds RGBQUADs; DIB_PAL_COLORS means it holds 16-bit
   indices into the selected palette. */
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1
#define CBM_INIT 0x04
#define BI_RGB 0
#define BI_RLE8 1
#define BI_RLE4 2
#define BI_BITFIELDS 3
/* Both are all ones: the failure answer of the colour calls and of GetObjectType and the other GDI
   calls. */
#define CLR_INVALID 0xFFFFFFFF
#define GDI_ERROR 0xFFFFFFFF

/* GetDeviceCaps */
#define TECHNOLOGY 2
/* GetDeviceCaps indices; the RASTERCAPS answer has RC_PALETTE set for a palette device, and the
   TECHNOLOGY answer is one of the DT_ values. */
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define RASTERCAPS 38
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define DT_RASDISPLAY 1
#define DT_METAFILE 5
#define RC_PALETTE 0x0100

/* metafile records */
#define META_SETBKMODE 0x0102
/* Metafile function numbers go in rdFunction. rdSize counts 16-bit words, the 6-byte head
   included: a MOVETO or LINETO with its two coordinate words is 5 words. */
#define META_SETMAPMODE 0x0103
#define META_SETSTRETCHBLTMODE 0x0107
#define META_SETBKCOLOR 0x0201
#define META_SETTEXTCOLOR 0x0209
#define META_SETWINDOWORG 0x020B
#define META_SETWINDOWEXT 0x020C
#define META_SETVIEWPORTORG 0x020D
#define META_SETVIEWPORTEXT 0x020E
#define META_LINETO 0x0213
#define META_MOVETO 0x0214
#define META_SETTEXTALIGN 0x012E
#define META_SELECTOBJECT 0x012D
#define META_SELECTPALETTE 0x0234
#define META_REALIZEPALETTE 0x0035
#define META_CREATEPALETTE 0x00F7
#define META_DELETEOBJECT 0x01F0
#define META_CREATEPENINDIRECT 0x02FA
#define META_CREATEBRUSHINDIRECT 0x02FC
#define META_CREATEFONTINDIRECT 0x02FB
#define META_POLYGON 0x0324
#define META_POLYLINE 0x0325
#define META_ELLIPSE 0x0418
#define META_RECTANGLE 0x041B
#define META_SETPIXEL 0x041F
#define META_ARC 0x0817
#define META_TEXTOUT 0x0521
#define META_EXTTEXTOUT 0x0A32
#define META_PATBLT 0x061D
#define META_EOF 0x0000
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

#pragma pack(push, 2)
typedef struct tagMETAHEADER {
    /* Packed to 2 so the header is 18 bytes, as a metafile stores it, with mtSize at offset 6;
       natural alignment would move it to 8. mtSize counts words. */
    WORD mtType;
    WORD mtHeaderSize;
    WORD mtVersion;
    DWORD mtSize;
    WORD mtNoObjects;
    DWORD mtMaxRecord;
    WORD mtNoParameters;
} METAHEADER;
#pragma pack(pop)

typedef struct tagMETARECORD {
    /* Not packed, and needs no packing: 4 + 2 + 2 bytes. rdParm is a tail of rdSize - 3 words. */
    DWORD rdSize;
    WORD rdFunction;
    WORD rdParm[1];
} METARECORD;

/* objects */
QZDXF_PLATFORM_API HGDIOBJ WINAPI GetStockObject(int object);
/* SelectObject answers the object it replaced; GDI requires that one be selected again before the
   DC is deleted, and a selected object must not be deleted. */
QZDXF_PLATFORM_API HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
QZDXF_PLATFORM_API BOOL WINAPI DeleteObject(HGDIOBJ object);
QZDXF_PLATFORM_API int WINAPI GetObjectA(HGDIOBJ object, int size, LPVOID out);
QZDXF_PLATFORM_API DWORD WINAPI GetObjectType(HGDIOBJ object);
QZDXF_PLATFORM_API HPEN WINAPI CreatePen(int style, int width, COLORREF color);
QZDXF_PLATFORM_API HBRUSH WINAPI CreateSolidBrush(COLORREF color);
/* The arguments follow the LOGFONTA fields in their order, so CreateFontIndirectA is the same call
   with the fields in one record. */
QZDXF_PLATFORM_API HFONT WINAPI CreateFontA(int height, int width, int escapement,
                                            int orientation, int weight, DWORD italic,
                                            DWORD underline, DWORD strikeOut, DWORD charSet,
                                            DWORD outPrecision, DWORD clipPrecision,
                                            DWORD quality, DWORD pitchAndFamily,
                                            LPCSTR face);
QZDXF_PLATFORM_API HFONT WINAPI CreateFontIndirectA(const LOGFONTA *font);
QZDXF_PLATFORM_API HPALETTE WINAPI CreatePalette(const LOGPALETTE *palette);
QZDXF_PLATFORM_API UINT WINAPI GetPaletteEntries(HPALETTE palette, UINT start, UINT count,
                                                 LPPALETTEENTRY entries);
QZDXF_PLATFORM_API HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes,
                                               UINT bitsPerPixel, const void *bits);
QZDXF_PLATFORM_API HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height);
/* Without CBM_INIT in init, bits and info are not copied into the new bitmap. */
QZDXF_PLATFORM_API HBITMAP WINAPI CreateDIBitmap(HDC dc, const BITMAPINFOHEADER *header,
                                                 DWORD init, const void *bits,
                                                 const BITMAPINFO *info, UINT usage);

/* device contexts */
QZDXF_PLATFORM_API HWND WINAPI GetDesktopWindow(void);
/* GetDC pairs with ReleaseDC and CreateCompatibleDC with DeleteDC; an unpaired DC shows in
   QzResourceCounts.deviceContexts. */
QZDXF_PLATFORM_API HDC WINAPI GetDC(HWND window);
QZDXF_PLATFORM_API int WINAPI ReleaseDC(HWND window, HDC dc);
QZDXF_PLATFORM_API HDC WINAPI CreateCompatibleDC(HDC dc);
QZDXF_PLATFORM_API BOOL WINAPI DeleteDC(HDC dc);
QZDXF_PLATFORM_API int WINAPI GetDeviceCaps(HDC dc, int index);
QZDXF_PLATFORM_API int WINAPI SetMapMode(HDC dc, int mode);
QZDXF_PLATFORM_API int WINAPI GetMapMode(HDC dc);
QZDXF_PLATFORM_API BOOL WINAPI SetWindowOrgEx(HDC dc, int x, int y, LPPOINT old);
QZDXF_PLATFORM_API BOOL WINAPI SetWindowExtEx(HDC dc, int x, int y, LPSIZE old);
QZDXF_PLATFORM_API BOOL WINAPI SetViewportOrgEx(HDC dc, int x, int y, LPPOINT old);
QZDXF_PLATFORM_API BOOL WINAPI SetViewportExtEx(HDC dc, int x, int y, LPSIZE old);
QZDXF_PLATFORM_API UINT WINAPI SetTextAlign(HDC dc, UINT align);
QZDXF_PLATFORM_API int WINAPI SetBkMode(HDC dc, int mode);
QZDXF_PLATFORM_API COLORREF WINAPI SetBkColor(HDC dc, COLORREF color);
QZDXF_PLATFORM_API COLORREF WINAPI SetTextColor(HDC dc, COLORREF color);
QZDXF_PLATFORM_API int WINAPI SetStretchBltMode(HDC dc, int mode);
/* A palette takes effect after SelectPalette and then RealizePalette, in that order. */
QZDXF_PLATFORM_API HPALETTE WINAPI SelectPalette(HDC dc, HPALETTE palette, BOOL background);
QZDXF_PLATFORM_API UINT WINAPI RealizePalette(HDC dc);
QZDXF_PLATFORM_API UINT WINAPI GetSystemPaletteEntries(HDC dc, UINT start, UINT count,
                                                       LPPALETTEENTRY entries);
QZDXF_PLATFORM_API UINT WINAPI GetNearestPaletteIndex(HPALETTE palette, COLORREF color);
QZDXF_PLATFORM_API BOOL WINAPI GetTextMetricsA(HDC dc, TEXTMETRICA *metrics);
QZDXF_PLATFORM_API int WINAPI GetTextFaceA(HDC dc, int size, LPSTR face);
QZDXF_PLATFORM_API BOOL WINAPI GetTextExtentPoint32A(HDC dc, LPCSTR text, int count,
                                                     LPSIZE size);

/* drawing */
QZDXF_PLATFORM_API BOOL WINAPI MoveToEx(HDC dc, int x, int y, LPPOINT old);
QZDXF_PLATFORM_API BOOL WINAPI LineTo(HDC dc, int x, int y);
QZDXF_PLATFORM_API BOOL WINAPI Polyline(HDC dc, const POINT *points, int count);
QZDXF_PLATFORM_API BOOL WINAPI Polygon(HDC dc, const POINT *points, int count);
QZDXF_PLATFORM_API BOOL WINAPI Ellipse(HDC dc, int left, int top, int right, int bottom);
/* The arc follows the ellipse in the bounding box from the radial line through the start point to
   the one through the end point, counter-clockwise by default. */
QZDXF_PLATFORM_API BOOL WINAPI Arc(HDC dc, int left, int top, int right, int bottom, int xStart,
                                   int yStart, int xEnd, int yEnd);
QZDXF_PLATFORM_API BOOL WINAPI Rectangle(HDC dc, int left, int top, int right, int bottom);
QZDXF_PLATFORM_API COLORREF WINAPI SetPixel(HDC dc, int x, int y, COLORREF color);
QZDXF_PLATFORM_API COLORREF WINAPI GetPixel(HDC dc, int x, int y);
QZDXF_PLATFORM_API BOOL WINAPI TextOutA(HDC dc, int x, int y, LPCSTR text, int count);
QZDXF_PLATFORM_API BOOL WINAPI PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
/* PATCOPY paints with the selected brush; WHITENESS and BLACKNESS paint without one. */
#define PATCOPY 0x00F00021
#define WHITENESS 0x00FF0062
#define BLACKNESS 0x00000042
QZDXF_PLATFORM_API BOOL WINAPI BitBlt(HDC dc, int x, int y, int width, int height, HDC source,
                                      int xSource, int ySource, DWORD rop);

/* metafiles */
QZDXF_PLATFORM_API HDC WINAPI CreateMetaFileA(LPCSTR file);
QZDXF_PLATFORM_API HMETAFILE WINAPI CloseMetaFile(HDC dc);
QZDXF_PLATFORM_API BOOL WINAPI PlayMetaFile(HDC dc, HMETAFILE metafile);
QZDXF_PLATFORM_API BOOL WINAPI DeleteMetaFile(HMETAFILE metafile);
QZDXF_PLATFORM_API UINT WINAPI GetMetaFileBitsEx(HMETAFILE metafile, UINT size, LPVOID out);
/* Takes the bytes GetMetaFileBitsEx copies out, so the two round-trip a metafile through plain
   memory. */
QZDXF_PLATFORM_API HMETAFILE WINAPI SetMetaFileBitsEx(UINT size, const BYTE *data);

/* DIB transfer */
QZDXF_PLATFORM_API int WINAPI GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines,
                                        LPVOID bits, LPBITMAPINFO info, UINT usage);
QZDXF_PLATFORM_API int WINAPI SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines,
                                        const void *bits, const BITMAPINFO *info, UINT usage);
QZDXF_PLATFORM_API int WINAPI StretchDIBits(HDC dc, int xDest, int yDest, int destWidth,
                                            int destHeight, int xSource, int ySource,
                                            int sourceWidth, int sourceHeight, const void *bits,
                                            const BITMAPINFO *info, UINT usage, DWORD rop);

#ifdef __cplusplus
}
#endif

#endif /* QZDXF_WINGDI_H */
