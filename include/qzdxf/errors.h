/* Why a DXF call failed: the error numbers GetDxfLastError answers in its
 * low 8 bits (the DXF line sits above them) and the text of each. The
 * library formats these texts itself (FormatDxfLastError) unless the host
 * keeps its own under the same numbers in its string table, looked up with
 * a null module.
 *
 * Plain C, and only macros when a resource compiler reads it (RC_INVOKED),
 * so a Windows host can build its string table from the same texts. */
#ifndef QZDXF_ERRORS_H
#define QZDXF_ERRORS_H

#define QZDXF_ERR_CANNOT_OPEN 1     /* the file or stream cannot be opened */
#define QZDXF_ERR_NOT_DXF 2         /* reserved; no call records it */
#define QZDXF_ERR_DESCRIPTOR_LOCK 3 /* the drawing's record cannot be locked */
#define QZDXF_ERR_EMPTY_OR_ENDED 4  /* empty, or the input ended early */
#define QZDXF_ERR_MALFORMED_GROUP 5 /* a group code line is not a number */
#define QZDXF_ERR_BAD_ANGDIR 6      /* $ANGDIR without an integer after it */
#define QZDXF_ERR_NO_MEMORY 7       /* a block for the drawing cannot be had */
#define QZDXF_ERR_UNEXPECTED 8      /* reserved; no reader reports it */
#define QZDXF_ERR_TABLE_OVERFLOW 9  /* reserved: tables grow with their entries */
#define QZDXF_ERR_NO_VERTICES 10    /* a POLYLINE has no vertices */
#define QZDXF_ERR_BAD_REQUEST 11   /* ConvertDxf: the request is missing, too small or out of range */
#define QZDXF_ERR_STOPPED 12       /* ConvertDxf: the host's progress callback asked to stop */
#define QZDXF_ERR_NOT_IN_BUILD 13  /* ConvertDxf: this build cannot make the output asked for */
#define QZDXF_ERR_LAST 13

#define QZDXF_TEXT_CANNOT_OPEN "cannot open the file"
#define QZDXF_TEXT_NOT_DXF "not a DXF drawing"
#define QZDXF_TEXT_DESCRIPTOR_LOCK "internal error: the drawing's record cannot be locked"
/* A text is read into 63 bytes at most. */
#define QZDXF_TEXT_EMPTY_OR_ENDED "the drawing is empty, unreadable, or has a line over 64 MiB"
#define QZDXF_TEXT_MALFORMED_GROUP "malformed group code"
#define QZDXF_TEXT_BAD_ANGDIR "$ANGDIR is not followed by an integer"
#define QZDXF_TEXT_NO_MEMORY "not enough memory"
#define QZDXF_TEXT_UNEXPECTED "unexpected error"
#define QZDXF_TEXT_TABLE_OVERFLOW "a table holds more entries than it announced"
#define QZDXF_TEXT_NO_VERTICES "a POLYLINE has no vertices"
#define QZDXF_TEXT_BAD_REQUEST "the conversion request is missing or out of range"
#define QZDXF_TEXT_STOPPED "stopped by the host"
#define QZDXF_TEXT_NOT_IN_BUILD "this build of the library cannot make that output"

#ifndef RC_INVOKED
/* The text of an error number (the low 8 bits of GetDxfLastError), or
 * null for a number the library never records. */
static inline const char *QzDxfErrorText(unsigned long number) {
    switch (number) {
    case QZDXF_ERR_CANNOT_OPEN: return QZDXF_TEXT_CANNOT_OPEN;
    case QZDXF_ERR_NOT_DXF: return QZDXF_TEXT_NOT_DXF;
    case QZDXF_ERR_DESCRIPTOR_LOCK: return QZDXF_TEXT_DESCRIPTOR_LOCK;
    case QZDXF_ERR_EMPTY_OR_ENDED: return QZDXF_TEXT_EMPTY_OR_ENDED;
    case QZDXF_ERR_MALFORMED_GROUP: return QZDXF_TEXT_MALFORMED_GROUP;
    case QZDXF_ERR_BAD_ANGDIR: return QZDXF_TEXT_BAD_ANGDIR;
    case QZDXF_ERR_NO_MEMORY: return QZDXF_TEXT_NO_MEMORY;
    case QZDXF_ERR_UNEXPECTED: return QZDXF_TEXT_UNEXPECTED;
    case QZDXF_ERR_TABLE_OVERFLOW: return QZDXF_TEXT_TABLE_OVERFLOW;
    case QZDXF_ERR_NO_VERTICES: return QZDXF_TEXT_NO_VERTICES;
    case QZDXF_ERR_BAD_REQUEST: return QZDXF_TEXT_BAD_REQUEST;
    case QZDXF_ERR_STOPPED: return QZDXF_TEXT_STOPPED;
    case QZDXF_ERR_NOT_IN_BUILD: return QZDXF_TEXT_NOT_IN_BUILD;
    default: return 0;
    }
}
#endif

#endif /* QZDXF_ERRORS_H */
