/* Texts of the library's last error numbers 1 to 10, which a host keeps in
 * its own string table (the library looks them up with a null module).
 * Shared by the command-line tool and the Windows host test program; plain
 * C so that a resource compiler can read it too. Numbers 4 and up are a
 * parse result plus 3. */
#ifndef QZDXF_ERROR_TEXTS_H
#define QZDXF_ERROR_TEXTS_H

#define QZ_ERR_CANNOT_OPEN 1
#define QZ_ERR_NOT_DXF 2
#define QZ_ERR_DESCRIPTOR_LOCK 3
#define QZ_ERR_EMPTY_OR_ENDED 4
#define QZ_ERR_MALFORMED_GROUP 5
#define QZ_ERR_BAD_ANGDIR 6
#define QZ_ERR_NO_MEMORY 7
#define QZ_ERR_UNUSED_8 8
#define QZ_ERR_TABLE_OVERFLOW 9
#define QZ_ERR_NO_VERTICES 10

#define QZ_TEXT_CANNOT_OPEN "cannot open the file"
#define QZ_TEXT_NOT_DXF "not a DXF drawing"
#define QZ_TEXT_DESCRIPTOR_LOCK "internal error: the drawing's record cannot be locked"
/* A text is read into 63 bytes at most. */
#define QZ_TEXT_EMPTY_OR_ENDED "the drawing is empty, unreadable, or has a line over 64 MiB"
#define QZ_TEXT_MALFORMED_GROUP "malformed group code"
#define QZ_TEXT_BAD_ANGDIR "$ANGDIR is not followed by an integer"
#define QZ_TEXT_NO_MEMORY "not enough memory"
#define QZ_TEXT_UNUSED_8 "unexpected error"
#define QZ_TEXT_TABLE_OVERFLOW "a table holds more entries than it announced"
#define QZ_TEXT_NO_VERTICES "a POLYLINE has no vertices"

#ifdef __cplusplus
namespace qzhost {
struct ErrorText {
    unsigned id;
    const char *text;
};
inline constexpr ErrorText kErrorTexts[] = {
    {QZ_ERR_CANNOT_OPEN, QZ_TEXT_CANNOT_OPEN},
    {QZ_ERR_NOT_DXF, QZ_TEXT_NOT_DXF},
    {QZ_ERR_DESCRIPTOR_LOCK, QZ_TEXT_DESCRIPTOR_LOCK},
    {QZ_ERR_EMPTY_OR_ENDED, QZ_TEXT_EMPTY_OR_ENDED},
    {QZ_ERR_MALFORMED_GROUP, QZ_TEXT_MALFORMED_GROUP},
    {QZ_ERR_BAD_ANGDIR, QZ_TEXT_BAD_ANGDIR},
    {QZ_ERR_NO_MEMORY, QZ_TEXT_NO_MEMORY},
    {QZ_ERR_UNUSED_8, QZ_TEXT_UNUSED_8},
    {QZ_ERR_TABLE_OVERFLOW, QZ_TEXT_TABLE_OVERFLOW},
    {QZ_ERR_NO_VERTICES, QZ_TEXT_NO_VERTICES},
};
}  // namespace qzhost
#endif

#endif
