// The shared drawing sequence: every primitive the library's renderer
// uses, in the shapes that stress a rasteriser (lines in all octants,
// dotted lines, open and closed outlines, alternate fill of a crossing
// outline, arcs both ways round, text at several sizes and angles).
#include "gdi_sequence.h"

namespace gdiseq {
namespace {

// Each entry gives x, y, font height, escapement in tenths of a degree, alignment and text.
// Following GDI's rule, a negative height sets the character height and a positive one the cell
// height, and escapement 450 turns the line by 45 degrees.
const TextCall kTexts[] = {
    {520, 120, -20, 0, TA_BOTTOM, "Small bottom"},
    {520, 200, 40, 0, TA_BOTTOM, "Cell 40 bottom"},
    {520, 280, -40, 0, TA_BASELINE, "Baseline -40"},
    {520, 300, -30, 0, TA_TOP, "Top aligned"},
    {600, 600, -30, 450, TA_BOTTOM, "Turned 45"},
    {900, 700, -30, 900, TA_BOTTOM, "Upwards"},
    {560, 720, 60, 0, TA_BOTTOM, "DXF 60"},
};

// Ends of 16 spokes of length 150 around (250, 200), one every 22.5 degrees.
const POINT kSpokes[16] = {{400, 200}, {389, 143}, {356, 94},  {307, 61},  {250, 50},  {193, 61},
                           {144, 94},  {111, 143}, {100, 200}, {111, 257}, {144, 306}, {193, 339},
                           {250, 350}, {307, 339}, {356, 306}, {389, 257}};

// The spokes start from one centre and cover every octant; the blue pen draws the dotted lines.
void DrawLines(HDC dc) {
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc, red);
    for (const POINT &end : kSpokes) {
        MoveToEx(dc, 250, 200, nullptr);
        LineTo(dc, end.x, end.y);
    }
    HPEN dotted = CreatePen(PS_DOT, 1, RGB(0, 0, 255));
    SelectObject(dc, dotted);
    MoveToEx(dc, 20, 400, nullptr);
    LineTo(dc, 480, 400);
    // LineTo continues from the point the previous LineTo reached, (480, 400), so the two segments
    // meet in a corner.
    LineTo(dc, 480, 480);
    MoveToEx(dc, 20, 420, nullptr);
    LineTo(dc, 300, 470);
    const POINT zigzag[] = {{20, 500}, {80, 440}, {140, 500}, {200, 440}, {260, 500}, {320, 440}};
    Polyline(dc, zigzag, 6);
    const POINT lone[] = {{400, 460}};  // recorded, though it draws nothing
    Polyline(dc, lone, 1);
    // The original pen is restored before the two pens are deleted, so neither pen is still
    // selected when it is deleted.
    SelectObject(dc, old);
    DeleteObject(dotted);
    DeleteObject(red);
}

void DrawShapes(HDC dc) {
    // A width of 0 gives a one-pixel pen whatever the mapping.
    HPEN green = CreatePen(PS_SOLID, 0, RGB(0, 128, 0));
    HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
    HGDIOBJ oldPen = SelectObject(dc, green);
    HGDIOBJ oldBrush = SelectObject(dc, yellow);
    const POINT star[] = {{100, 730}, {160, 530}, {220, 730}, {60, 600}, {260, 600}};
    // The star's edges cross. Under the DC's default ALTERNATE fill, its inner pentagon stays
    // unfilled.
    Polygon(dc, star, 5);
    const POINT solid[] = {{280, 540}, {380, 560}, {330, 720}};
    Polygon(dc, solid, 3);
    Ellipse(dc, 390, 520, 490, 600);
    // The remaining shapes are outlined only. A stock object is not deleted later.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    const POINT hollow[] = {{280, 730}, {480, 730}, {480, 620}, {400, 680}};
    Polygon(dc, hollow, 4);
    Ellipse(dc, 20, 20, 81, 81);
    Ellipse(dc, 420, 40, 500, 160);
    // In GDI's default counter-clockwise direction, the first arc runs from the right-hand point
    // to the top, a quarter. The second, with its points in the opposite roles, runs from top to
    // right, three quarters.
    Arc(dc, 20, 260, 120, 380, 120, 320, 70, 260);
    Arc(dc, 140, 260, 240, 380, 70 + 120, 260, 120 + 120, 320);
    // The radials pass through opposite corners of the bounding box rather than through points on
    // the curve.
    Arc(dc, 260, 250, 480, 390, 480, 390, 260, 250);
    Rectangle(dc, 420, 200, 495, 240);
    // The colour steps from RGB(0, 0, 255) at i = 0 to RGB(225, 0, 30) at i = 9.
    for (int i = 0; i < 10; ++i) SetPixel(dc, 30 + 10 * i, 230, RGB(25 * i, 0, 255 - 25 * i));
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(yellow);
    DeleteObject(green);
}

void DrawTexts(HDC dc) {
    SetTextColor(dc, RGB(0, 0, 160));
    for (const TextCall &t : kTexts) DrawTextCall(dc, t);
}

}  // namespace

// Stores the table's entry count, 7, through count and returns the table.
const TextCall *Texts(int *count) {
    *count = int(sizeof kTexts / sizeof kTexts[0]);
    return kTexts;
}

void DrawTextCall(HDC dc, const TextCall &t) {
    // A width of 0 lets the font mapper choose the width, and the orientation is 0.
    HFONT font = CreateFontA(t.height, 0, t.escapement, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET,
                             OUT_TT_PRECIS, 48, DRAFT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
    HGDIOBJ old = SelectObject(dc, font);
    SetTextAlign(dc, t.align);
    int n = 0;
    while (t.text[n]) ++n;
    TextOutA(dc, t.x, t.y, t.text, n);
    SelectObject(dc, old);
    DeleteObject(font);
}

void DrawSequence(HDC dc) {
    // Maps logical coordinates 0 to kWidth and 0 to kHeight onto the DC's viewport, so the same
    // coordinates scale to any target.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, kWidth, kHeight, nullptr);
    // Transparent background mode leaves the gaps in dotted lines and the space behind text
    // unpainted.
    SetBkMode(dc, TRANSPARENT);
    DrawLines(dc);
    DrawShapes(dc);
    DrawTexts(dc);
}

}  // namespace gdiseq
