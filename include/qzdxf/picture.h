/*
 * Pictures of any size: a drawing as a PNG, SVG or PDF file, anti-aliased,
 * on a background of the caller's choice. Native builds with cairo only
 * (QzdxfPictureFormats tells which formats a build writes); the classic
 * exports of qzdxf.h are untouched by it.
 */
#ifndef QZDXF_PICTURE_H
#define QZDXF_PICTURE_H

#include "qzdxf.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    QZDXF_PICTURE_PNG = 1,
    QZDXF_PICTURE_SVG = 2,
    QZDXF_PICTURE_PDF = 4
};

/* Results of WriteDxfPicture besides 1 (written) and -1 (the drawing
 * could not be read: GetDxfLastError and FormatDxfLastError say why). */
enum {
    QZDXF_PICTURE_CANNOT_WRITE = -2, /* the output file could not be written */
    QZDXF_PICTURE_BAD_REQUEST = -3,  /* a size, format or value out of range */
    QZDXF_PICTURE_NO_MEMORY = -4     /* no memory for a picture of that size */
};


typedef struct QzdxfPictureRequest {
    unsigned int size;     /* sizeof(QzdxfPictureRequest): later versions only grow */
    int format;            /* one QZDXF_PICTURE_ value */
    /* Pixels, 1 to 32767, and at most 2^28 pixels in all. With one of them
     * 0 the other follows the drawing's aspect ratio; with both 0 the
     * longer side is 1600. Ignored when a paper size is given; 0 with a
     * scale. */
    int width;
    int height;
    /* Millimetres, 0 for none: the page the drawing is fitted into with
     * 10 mm margins, turned to the drawing's orientation. */
    double paperWidth;
    double paperHeight;
    double dpi;            /* pixels per inch; 0 means 96. Sizes PNG and SVG
                              pictures of paper, and PDF pages of pixels. */
    unsigned int background; /* 0xRRGGBB; colour 7 draws black on light ones */
    int transparent;       /* non-zero: no background (colour 7 black) */
    double lineWidth;      /* of hairlines, in pixels; 0 means 1 */
    /* Added later: a request whose size ends before a field leaves it 0. */
    int entities;          /* one QZDXF_ENTITIES_ value (qzdxf/convert.h) */
    /* Progress with the host's own data (qzdxf/convert.h); used when
     * WriteDxfPicture's progress argument is null. */
    QzdxfProgress progressWithData;
    void *userData;
    /* Non-zero: lines take the lineweights the drawing gives (group 370,
     * by entity, layer or block) as their widths, at the picture's dpi (or
     * in points for PDF); otherwise every line is lineWidth wide. */
    int lineWeights;
    /* Millimetres on the page per drawing unit, 0 for none: 1:N is 1/N.
     * One drawing unit is taken as one millimetre. The drawing is drawn at
     * that scale, centred on the paper when a paper size is given (parts
     * beyond it are cut), else on a page just big enough for it and 10 mm
     * margins (at the dpi for PNG and SVG). Not with width or height. */
    double scale;
    /* PNG compression: deflate level 1 (fastest) to 9 (smallest), -1 for
     * none (the pixels stored); 0 the library's choice, level 2. The rows
     * are written unfiltered (filters gain little on the flat background
     * of a drawing and cost more time than the deflating). */
    int pngLevel;
} QzdxfPictureRequest;

/* The QZDXF_PICTURE_ formats this build writes, or'ed together. */
QZDXF_API int WINAPI QzdxfPictureFormats(void);

/* Reads the drawing from path, or when path is null from the locked global
 * block at data (length bytes, as the stream forms), and writes the
 * picture to outPath. Progress as for the classic exports. */
QZDXF_API int WINAPI WriteDxfPicture(const char *path, const void *data, DWORD length,
                                     const QzdxfPictureRequest *request, const char *outPath,
                                     ProgressCallback progress);

#ifdef __cplusplus
}
#endif

#endif
