/*
 * The subset of the Win32 API that qzdxf uses and provides off Windows.
 *
 * Off Windows the library carries its own implementation of these calls
 * (memory blocks with handles and locks, files, thread-local storage,
 * resources, message boxes and a GDI subset), so that the same core code
 * runs everywhere and a host holds and releases results the same way.
 * Types and constants keep their Win32 names and values; record layouts
 * match the Win32 ones byte for byte.
 */
#ifndef QZDXF_WIN32_H
#define QZDXF_WIN32_H

#ifdef _WIN32
#error "on Windows, include <windows.h> instead"
#endif

#include <stddef.h>
#include <stdint.h>

#ifndef QZDXF_PLATFORM_API
/* Default visibility keeps these calls exported from a shared object even when the rest of the
   library is built with hidden symbols; a build that defines QZDXF_PLATFORM_API first replaces it. */
#define QZDXF_PLATFORM_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define WINAPI
#define CALLBACK
#define __cdecl
#define __stdcall

/* Fixed-width types, not long and short, so that DWORD and LONG stay 32 bits on LP64 systems,
   where unsigned long is 64. The records below keep their Win32 byte sizes only because of this. */
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
/* BOOL is a plain int, not C bool, so any non-zero value is true; compare against FALSE, not TRUE. */
typedef int BOOL;
typedef int INT;
typedef unsigned int UINT;
typedef char CHAR;
typedef int16_t SHORT;
typedef uint16_t USHORT;
/* The _PTR types are pointer-wide, so SIZE_T, LPARAM and the handle casts below hold a whole
   address on 64-bit hosts. */
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR SIZE_T;
typedef LONG_PTR LPARAM;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LRESULT;
typedef DWORD COLORREF;
typedef char *LPSTR;
typedef const char *LPCSTR;
/* Fixed at 16 bits rather than wchar_t, whose width differs between platforms, so a wide buffer
   holds UTF-16 units as on Windows. */
typedef uint16_t WCHAR; /* a UTF-16 code unit */
typedef WCHAR *LPWSTR;
typedef void *LPVOID;
typedef const void *LPCVOID;

#define TRUE 1
#define FALSE 0

/* HGLOBAL and HLOCAL are the same void pointer type, so a global handle passes to a local call
   without a cast; the compiler cannot tell them apart. */
typedef void *HANDLE;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef void *HGDIOBJ;
/* A file handle is an int; HFILE_ERROR, all bits set, is the Win32 failure value for the file
   calls. */
typedef int HFILE;
#define HFILE_ERROR ((HFILE)-1)

/* Each handle becomes a pointer to its own incomplete struct, which is never defined: passing an
   HPEN where an HBRUSH is wanted fails to compile, and no handle can be dereferenced. */
#define QZ_DECLARE_HANDLE(name) typedef struct name##__ *name
QZ_DECLARE_HANDLE(HINSTANCE);
/* HMODULE is HINSTANCE itself, so a module handle goes straight into LoadStringA. */
typedef HINSTANCE HMODULE;
QZ_DECLARE_HANDLE(HRSRC);
QZ_DECLARE_HANDLE(HWND);
QZ_DECLARE_HANDLE(HDC);
QZ_DECLARE_HANDLE(HPEN);
QZ_DECLARE_HANDLE(HBRUSH);
QZ_DECLARE_HANDLE(HFONT);
QZ_DECLARE_HANDLE(HBITMAP);
QZ_DECLARE_HANDLE(HPALETTE);
QZ_DECLARE_HANDLE(HMETAFILE);
QZ_DECLARE_HANDLE(HRGN);
#undef QZ_DECLARE_HANDLE

/* A resource id travels as a pointer whose value is the 16-bit id: MAKEINTRESOURCEA(101) is the
   address 101, and IS_INTRESOURCE is true for it because nothing lies above bit 15; a string name
   is told apart by an address with higher bits set. */
#define MAKEINTRESOURCEA(i) ((LPSTR)(ULONG_PTR)((WORD)(i)))
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)
/* A COLORREF is 0x00BBGGRR with red in the low byte: RGB(255, 128, 0) is 0xFF | 0x80 << 8 =
   0x000080FF, and GetRValue of it is 0xFF. */
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))
/* These expand only where used, so DWORD_PTR_QZ, typedef'd just after, is known by then.
   HIWORD(0x00120034) is 0x12 and LOWORD is 0x34. */
#define LOWORD(l) ((WORD)(((DWORD_PTR_QZ)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR_QZ)(l)) >> 16) & 0xffff))
typedef uintptr_t DWORD_PTR_QZ;

/* ---- records ---------------------------------------------------------- */
#pragma pack(push, 2)
typedef struct tagBITMAPFILEHEADER {
    /* Packed to 2 so the record is 14 bytes, as in a bitmap file, with bfSize at offset 2; natural
       alignment would move it to 4 and make the record 16. bfType holds the two bytes 'BM'. */
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
} BITMAPFILEHEADER;
#pragma pack(pop)

/* 40 bytes without packing; biSize carries that 40. A positive biHeight means rows stored
   bottom-up, a negative one top-down. */
typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER;

/* Colour-table entries run blue, green, red, while PALETTEENTRY runs red, green, blue; copying one
   into the other needs the bytes swapped. */
typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

/* bmiColors is a tail of variable length: an 8-bit DIB with 256 colours takes 40 + 256 * 4 = 1064
   bytes before its pixels. */
typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO;

typedef struct tagPALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
} PALETTEENTRY, *LPPALETTEENTRY;

typedef struct tagLOGPALETTE {
    /* Same tail rule: a palette of n entries takes 4 + n * 4 bytes, with palNumEntries set to n. */
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
} LOGPALETTE;

/* bmWidthBytes is the row stride; the trailing pointer makes the record 24 bytes on 32-bit hosts
   and 32 on 64-bit ones, after 4 bytes of padding. */
typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
} BITMAP;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *LPPOINT;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *LPSIZE;

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT;

typedef struct tagLOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
} LOGPEN;

typedef struct tagLOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
} LOGBRUSH;

/* Counts the terminating null, so a face name holds at most 31 characters. */
#define LF_FACESIZE 32
typedef struct tagLOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA;

typedef struct tagTEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICA;

/* szPathName takes at most 127 characters plus the null. */
#define OFS_MAXPATHNAME 128
typedef struct _OFSTRUCT {
    BYTE cBytes;
    BYTE fFixedDisk;
    WORD nErrCode;
    WORD Reserved1;
    WORD Reserved2;
    CHAR szPathName[OFS_MAXPATHNAME];
} OFSTRUCT, *LPOFSTRUCT;

/* ---- kernel: memory ---------------------------------------------------- */
#define GMEM_FIXED 0x0000
/* GHND is 0x0042 and GPTR 0x0040. GMEM_LOCKCOUNT masks the low byte of a GlobalFlags answer, where
   the lock count sits. */
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GMEM_INVALID_HANDLE 0x8000
#define GMEM_LOCKCOUNT 0x00FF
#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

QZDXF_PLATFORM_API HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
/* The size comes before the flags here, the other way round from GlobalAlloc. */
QZDXF_PLATFORM_API HGLOBAL WINAPI GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
QZDXF_PLATFORM_API LPVOID WINAPI GlobalLock(HGLOBAL mem);
QZDXF_PLATFORM_API BOOL WINAPI GlobalUnlock(HGLOBAL mem);
QZDXF_PLATFORM_API HGLOBAL WINAPI GlobalFree(HGLOBAL mem);
QZDXF_PLATFORM_API SIZE_T WINAPI GlobalSize(HGLOBAL mem);
QZDXF_PLATFORM_API HGLOBAL WINAPI GlobalHandle(LPCVOID address);
QZDXF_PLATFORM_API UINT WINAPI GlobalFlags(HGLOBAL mem);
QZDXF_PLATFORM_API HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes);
QZDXF_PLATFORM_API HLOCAL WINAPI LocalFree(HLOCAL mem);
QZDXF_PLATFORM_API BOOL WINAPI IsBadReadPtr(const void *address, UINT_PTR bytes);

/* ---- kernel: files ----------------------------------------------------- */
#define OF_READ 0x0000
/* OF_READ is 0, so it cannot be tested with &; a mode without OF_WRITE or OF_READWRITE is a read. */
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_DELETE 0x0200
#define OF_CREATE 0x1000
#define OF_EXIST 0x4000

QZDXF_PLATFORM_API HFILE WINAPI OpenFile(LPCSTR name, LPOFSTRUCT info, UINT style);
QZDXF_PLATFORM_API UINT WINAPI _lread(HFILE file, LPVOID buffer, UINT bytes);
QZDXF_PLATFORM_API UINT WINAPI _lwrite(HFILE file, LPCSTR buffer, UINT bytes);
QZDXF_PLATFORM_API LONG WINAPI _llseek(HFILE file, LONG offset, int origin);
QZDXF_PLATFORM_API HFILE WINAPI _lclose(HFILE file);

/* ---- kernel: threads, errors, modules, resources ----------------------- */
#define TLS_OUT_OF_INDEXES ((DWORD)0xFFFFFFFF)
/* TlsAlloc's result has to be checked against this all-ones value before it is used as an index. */
QZDXF_PLATFORM_API DWORD WINAPI TlsAlloc(void);
QZDXF_PLATFORM_API BOOL WINAPI TlsFree(DWORD index);
QZDXF_PLATFORM_API BOOL WINAPI TlsSetValue(DWORD index, LPVOID value);
QZDXF_PLATFORM_API LPVOID WINAPI TlsGetValue(DWORD index);
QZDXF_PLATFORM_API DWORD WINAPI GetLastError(void);
QZDXF_PLATFORM_API void WINAPI SetLastError(DWORD error);

QZDXF_PLATFORM_API HMODULE WINAPI GetModuleHandleA(LPCSTR name);
QZDXF_PLATFORM_API int WINAPI LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size);
QZDXF_PLATFORM_API HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
QZDXF_PLATFORM_API HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
QZDXF_PLATFORM_API LPVOID WINAPI LockResource(HGLOBAL data);
QZDXF_PLATFORM_API DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
QZDXF_PLATFORM_API BOOL WINAPI FreeResource(HGLOBAL data);

/* ---- code pages ---------------------------------------------------------- */
#define CP_ACP 0
/* The ERROR_ values are Win32's own numbers, which GetLastError answers after a failed conversion. */
#define CP_UTF8 65001
#define MB_ERR_INVALID_CHARS 0x00000008
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_PARAMETER 87
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_NO_UNICODE_TRANSLATION 1113
QZDXF_PLATFORM_API int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length,
                                                  LPWSTR wide, int wideLength);

/* ---- user -------------------------------------------------------------- */
#define MB_OK 0x00000000
#define MB_ICONERROR 0x00000010
#define IDOK 1
QZDXF_PLATFORM_API int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
/* __cdecl is defined empty above, so off Windows this is a plain variadic C function. */
QZDXF_PLATFORM_API int __cdecl wsprintfA(LPSTR buffer, LPCSTR format, ...);
QZDXF_PLATFORM_API HWND WINAPI GetActiveWindow(void);

/* ---- platform-layer extras (no Win32 counterpart) ----------------------
 * Resources: on Windows they live in a module's image; here a module
 * registers them. The null module (what GetModuleHandleA(NULL) answers)
 * is the host program's. */
QZDXF_PLATFORM_API HMODULE QzRegisterModule(const char *name);
/* Undoes QzRegisterModule; resources added to the module belong to it. */
QZDXF_PLATFORM_API void QzUnregisterModule(HMODULE module);
QZDXF_PLATFORM_API BOOL QzAddStringResource(HMODULE module, UINT id, const char *text);
QZDXF_PLATFORM_API BOOL QzAddRawResource(HMODULE module, const char *name, const char *type,
                                         const void *data, DWORD size);
/* Where message boxes go; null restores the default, which writes the
 * caption and text to standard error. The handler's answer is returned. */
typedef int (*QzMessageBoxHandler)(const char *text, const char *caption, UINT type,
                                   void *context);
/* context is handed back unchanged on every call to the handler. */
QZDXF_PLATFORM_API void QzSetMessageBoxHandler(QzMessageBoxHandler handler, void *context);

/* Live objects, for tests that prove a call leaked nothing. */
typedef struct QzResourceCounts {
    /* Returned by value: take one snapshot before a call and one after, and compare each field. */
    long globalBlocks;
    long localBlocks;
    long openFiles;
    long gdiObjects;
    long deviceContexts;
} QzResourceCounts;
QZDXF_PLATFORM_API QzResourceCounts QzGetResourceCounts(void);

/* Fault injection for tests: the n-th allocation (global, local) or GDI
 * object creation from now on fails, counting from 1; 0 turns it off.
 * QzAllocationsCounted and QzGdiObjectsCounted tell how many were counted
 * since arming. */
QZDXF_PLATFORM_API void QzFailAllocationAfter(long n);
/* The counters count from the arming call, so a test can arm with n = 1, 2, 3, ... to make each
   allocation or GDI creation fail in turn. */
QZDXF_PLATFORM_API void QzFailGdiObjectAfter(long n);
QZDXF_PLATFORM_API long QzAllocationsCounted(void);
QZDXF_PLATFORM_API long QzGdiObjectsCounted(void);

#ifdef __cplusplus
}
#endif

#include "wingdi.h"

#endif /* QZDXF_WIN32_H */
