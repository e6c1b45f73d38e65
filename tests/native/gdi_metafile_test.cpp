// Memory metafiles: the records a call sequence writes, playback giving
// the pixels of direct drawing, the handle calls, damaged bytes, and a
// real metafile reader accepting what we write.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

#include "../shared/gdi_sequence.h"
#include "gdi_support.h"

namespace {

using qztest::Canvas;

// Sizes the buffer from a first call with no buffer, then copies into it; the check requires the
// second call to report the same byte count as the first.
std::vector<uint8_t> Bytes(HMETAFILE mf) {
    std::vector<uint8_t> bytes(GetMetaFileBitsEx(mf, 0, nullptr));
    EXPECT_EQ(GetMetaFileBitsEx(mf, UINT(bytes.size()), bytes.data()), bytes.size());
    return bytes;
}

// Reads the little-endian 16-bit word at word index i, so bytes 2i and 2i+1; for example, bytes
// 0x09 and 0x00 at i = 1 give 9.
uint16_t Word(const std::vector<uint8_t> &b, size_t i) { return uint16_t(b[2 * i] | (b[2 * i + 1] << 8)); }

// One record as Records splits it: the function word, and the words after the three-word record
// header (a 32-bit size in words, then the function).
struct Record {
    uint16_t function;
    std::vector<uint16_t> params;
};

// Walks the records from the word index in header word 1 (the header's own size in words, 9 here).
// Each record's 32-bit word count, low word first, moves the walk on. The end record (function 0,
// size 3, no parameters) is kept as the last element.
std::vector<Record> Records(const std::vector<uint8_t> &b) {
    std::vector<Record> out;
    // Continues only while a whole three-word record header still fits in the bytes.
    for (size_t at = Word(b, 1); at + 3 <= b.size() / 2;) {
        uint32_t size = Word(b, at) | (uint32_t(Word(b, at + 1)) << 16);
        Record r{Word(b, at + 2), {}};
        for (size_t i = 3; i < size; ++i) r.params.push_back(Word(b, at + i));
        out.push_back(r);
        // Breaks after pushing, so the end record or a record too small to advance is the last
        // element; a size of 0 would otherwise leave the walk on the same record forever.
        if (size < 3 || r.function == 0) break;
        at += size;
    }
    return out;
}

// The sequence a metafile renderer typically makes: set-up, three objects,
// every figure, a dotted pen, the old objects back, the new ones deleted.
HMETAFILE RecordTypicalSequence() {
    // A null name makes a memory metafile; HandleCallsCopyAndValidate shows that named ones are
    // refused.
    HDC dc = CreateMetaFileA(nullptr);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, 1000, 750, nullptr);
    SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 255));
    HPEN red = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    HFONT font = CreateFontA(-60, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_TT_PRECIS, 48,
                             DRAFT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
    HGDIOBJ oldPen = SelectObject(dc, red);
    HGDIOBJ oldBrush = SelectObject(dc, green);
    HGDIOBJ oldFont = SelectObject(dc, font);
    MoveToEx(dc, 10, 20, nullptr);
    LineTo(dc, 300, 200);
    const POINT line[] = {{10, 10}, {100, 10}, {100, 100}, {10, 100}};
    Polyline(dc, line, 4);
    const POINT triangle[] = {{200, 300}, {400, 300}, {300, 450}};
    Polygon(dc, triangle, 3);
    Ellipse(dc, 500, 100, 700, 250);
    Arc(dc, 500, 300, 700, 450, 700, 375, 600, 300);
    SetPixel(dc, 900, 700, RGB(255, 0, 255));
    TextOutA(dc, 100, 600, "Hello DXF", 9);
    HPEN dotted = CreatePen(PS_DOT, 0, RGB(0, 0, 0));
    SelectObject(dc, dotted);
    MoveToEx(dc, 0, 740, nullptr);
    LineTo(dc, 999, 740);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldFont);
    DeleteObject(red);
    DeleteObject(green);
    DeleteObject(font);
    DeleteObject(dotted);
    return CloseMetaFile(dc);
}

TEST(GdiMetafile, RecordsAStandardRecordPerCall) {
    qztest::LeakCheck leaks;
    HMETAFILE mf = RecordTypicalSequence();
    ASSERT_NE(mf, nullptr);
    auto bytes = Bytes(mf);
    // 514 bytes is 257 words, the size the header reports in words 3 and 4.
    ASSERT_EQ(bytes.size(), 514u);
    // Header: memory metafile, 9 words, version 3, size in words, 7 object
    // slots (4 made here, 3 stock objects selected back), largest record
    // the 28-word font.
    EXPECT_EQ(Word(bytes, 0), 1);
    EXPECT_EQ(Word(bytes, 1), 9);
    EXPECT_EQ(Word(bytes, 2), 0x300);
    EXPECT_EQ(Word(bytes, 3) | (Word(bytes, 4) << 16), 257);
    EXPECT_EQ(Word(bytes, 5), 7);
    EXPECT_EQ(Word(bytes, 6) | (Word(bytes, 7) << 16), 28);
    // Pairs of function and parameter count. Restoring the old objects records a creation of each
    // stock object before its selection, which gives records 24 to 29. Those take slots 4 to 6
    // after red 0, green 1, font 2 and dotted 3, which is where the header's 7 slots come from.
    const std::vector<std::pair<uint16_t, size_t>> expected = {
        {META_SETMAPMODE, 1}, {META_SETWINDOWORG, 2}, {META_SETWINDOWEXT, 2},
        {META_SETTEXTALIGN, 2}, {META_SETBKMODE, 1}, {META_SETTEXTCOLOR, 2},
        {META_CREATEPENINDIRECT, 5}, {META_SELECTOBJECT, 1}, {META_CREATEBRUSHINDIRECT, 4},
        {META_SELECTOBJECT, 1}, {META_CREATEFONTINDIRECT, 25}, {META_SELECTOBJECT, 1},
        {META_MOVETO, 2}, {META_LINETO, 2}, {META_POLYLINE, 9}, {META_POLYGON, 7},
        {META_ELLIPSE, 4}, {META_ARC, 8}, {META_SETPIXEL, 4}, {META_EXTTEXTOUT, 9},
        {META_CREATEPENINDIRECT, 5}, {META_SELECTOBJECT, 1}, {META_MOVETO, 2}, {META_LINETO, 2},
        {META_CREATEPENINDIRECT, 5}, {META_SELECTOBJECT, 1}, {META_CREATEBRUSHINDIRECT, 4},
        {META_SELECTOBJECT, 1}, {META_CREATEFONTINDIRECT, 25}, {META_SELECTOBJECT, 1},
        {META_DELETEOBJECT, 1}, {META_DELETEOBJECT, 1}, {META_DELETEOBJECT, 1},
        {META_DELETEOBJECT, 1}, {META_EOF, 0}};
    auto records = Records(bytes);
    ASSERT_EQ(records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(records[i].function, expected[i].first) << "record " << i;
        EXPECT_EQ(records[i].params.size(), expected[i].second) << "record " << i;
    }
    // Parameters are stored last argument first.
    EXPECT_EQ(records[2].params, (std::vector<uint16_t>{750, 1000}));
    // TA_BASELINE | TA_LEFT is stored as two words, low first; TA_LEFT adds no bits, so the high
    // word is 0.
    EXPECT_EQ(records[3].params, (std::vector<uint16_t>{TA_BASELINE, 0}));
    // RGB(0, 0, 255) is 0x00FF0000: low word 0, high word 0x00FF.
    EXPECT_EQ(records[5].params, (std::vector<uint16_t>{0, 0x00FF}));
    // The pen stores style, width x, width y, then RGB(255, 0, 0) = 0x000000FF as low word 0x00FF
    // and high word 0.
    EXPECT_EQ(records[6].params, (std::vector<uint16_t>{PS_SOLID, 0, 0, 0x00FF, 0}));
    // MoveToEx(10, 20) is stored y first.
    EXPECT_EQ(records[12].params, (std::vector<uint16_t>{20, 10}));
    // Arc's eight arguments appear fully reversed: end y 300 and end x 600 first, the box's left
    // 500 last.
    EXPECT_EQ(records[17].params, (std::vector<uint16_t>{300, 600, 375, 700, 450, 700, 300, 500}));
    // RGB(255, 0, 255) = 0x00FF00FF splits into two 0x00FF words, followed by y 700 and x 900.
    EXPECT_EQ(records[18].params, (std::vector<uint16_t>{0x00FF, 0x00FF, 700, 900}));
    EXPECT_EQ(uint16_t(records[10].params[0]), uint16_t(-60));
    // The face name starts at parameter 9, after the nine words of the font's fixed fields.
    EXPECT_EQ(std::memcmp(&records[10].params[9], "Arial\0", 6), 0);
    // EXTTEXTOUT holds y, x, the character count and the options word, then the text bytes from
    // parameter 4 on.
    EXPECT_EQ(records[19].params[0], 600);
    EXPECT_EQ(records[19].params[1], 100);
    EXPECT_EQ(records[19].params[2], 9);
    EXPECT_EQ(records[19].params[3], 0);
    EXPECT_EQ(std::memcmp(&records[19].params[4], "Hello DXF", 9), 0);
    EXPECT_EQ(records[20].params[0], PS_DOT);
    EXPECT_EQ(records[21].params[0], 3) << "the dotted pen takes the next free slot";
    // The restored stock brush: solid, colour 0x00FFFFFF as low 0xFFFF and high 0x00FF, hatch 0.
    EXPECT_EQ(records[26].params, (std::vector<uint16_t>{BS_SOLID, 0xFFFF, 0x00FF, 0}));
    EXPECT_EQ(std::memcmp(&records[28].params[9], "System", 7), 0);
    // The four deletions name slots 0 to 3 in the order the objects were made.
    for (size_t i = 30; i < 34; ++i) EXPECT_EQ(records[i].params[0], i - 30);
    DeleteMetaFile(mf);
}

TEST(GdiMetafile, CoordinatesAreSixteenBitAndSlotsAreReused) {
    qztest::LeakCheck leaks;
    HDC dc = CreateMetaFileA(nullptr);
    // 70000 and -70000 do not fit in 16 bits; they keep their low 16 bits, 4464 and -4464, stored
    // y first.
    LineTo(dc, 70000, -70000);
    HPEN a = CreatePen(PS_SOLID, 1, 0), b = CreatePen(PS_SOLID, 1, 1);
    SelectObject(dc, a);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(a);
    SelectObject(dc, b);
    SelectObject(dc, b);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(b);
    HMETAFILE mf = CloseMetaFile(dc);
    auto bytes = Bytes(mf);
    auto records = Records(bytes);
    EXPECT_EQ(records[0].params, (std::vector<uint16_t>{uint16_t(int16_t(-70000)), uint16_t(int16_t(70000))}));
    // a: create 0, select 0; stock: create 1, select 1; delete 0; b reuses
    // slot 0 and is selected twice with one creation.
    std::vector<std::pair<uint16_t, uint16_t>> expected = {
        {META_CREATEPENINDIRECT, 0}, {META_SELECTOBJECT, 0}, {META_CREATEPENINDIRECT, 0},
        {META_SELECTOBJECT, 1}, {META_DELETEOBJECT, 0}, {META_CREATEPENINDIRECT, 0},
        {META_SELECTOBJECT, 0}, {META_SELECTOBJECT, 0}, {META_SELECTOBJECT, 1},
        {META_DELETEOBJECT, 0}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(records[i + 1].function, expected[i].first) << i;
        // Creation records carry no slot number, so only selections and deletions are checked for
        // one.
        if (expected[i].first != META_CREATEPENINDIRECT) EXPECT_EQ(records[i + 1].params[0], expected[i].second) << i;
    }
    // Header word 5 counts the most slots in use at once, not the number of objects created.
    EXPECT_EQ(Word(bytes, 5), 2) << "two slots were ever needed";
    DeleteMetaFile(mf);
}

// Polylines are recorded whatever their length: one point in one record,
// and beyond 32767 points in records that each start where the last ended.
TEST(GdiMetafile, PolylinesOfOnePointAndOfManyRecords) {
    qztest::LeakCheck leaks;
    HDC dc = CreateMetaFileA(nullptr);
    const POINT lone[] = {{7, 9}};
    EXPECT_TRUE(Polyline(dc, lone, 1));
    // 32768 points is one more than a single record holds, so a second record is needed.
    std::vector<POINT> many(32768);
    for (size_t i = 0; i < many.size(); ++i) many[i] = {int(i % 1000), int(i / 1000)};
    EXPECT_TRUE(Polyline(dc, many.data(), int(many.size())));
    // A count of zero fails and records nothing, which is why only four records come out.
    EXPECT_FALSE(Polyline(dc, lone, 0));
    HMETAFILE mf = CloseMetaFile(dc);
    auto records = Records(Bytes(mf));
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].function, META_POLYLINE);
    EXPECT_EQ(records[0].params, (std::vector<uint16_t>{1, 7, 9}));
    EXPECT_EQ(records[1].params[0], 32767);
    // The second record begins at point 32766, where the first ended: x = 32766 % 1000 = 766, y =
    // 32, then point 32767 at (767, 32); the count comes first and each point x before y.
    EXPECT_EQ(records[2].params, (std::vector<uint16_t>{2, 766, 32, 767, 32}));
    EXPECT_EQ(records[3].function, META_EOF);
    DeleteMetaFile(mf);
}

// A metafile of megabytes grows its block many times over while it is
// recorded; every record must come out where and as it was written.
TEST(GdiMetafile, AMetafileOfMegabytesKeepsEveryRecord) {
    qztest::LeakCheck leaks;
    HDC dc = CreateMetaFileA(nullptr);
    // Each MoveTo record is 5 words, so 300000 of them make about 3 MB.
    constexpr int kMoves = 300000;
    for (int i = 0; i < kMoves; ++i) ASSERT_TRUE(MoveToEx(dc, i % 30000, i / 30000, nullptr));
    HMETAFILE mf = CloseMetaFile(dc);
    ASSERT_NE(mf, nullptr);
    auto records = Records(Bytes(mf));
    ASSERT_EQ(records.size(), size_t(kMoves) + 1);
    for (int i = 0; i < kMoves; ++i) {
        ASSERT_EQ(records[i].function, META_MOVETO) << i;
        ASSERT_EQ(records[i].params, (std::vector<uint16_t>{uint16_t(i / 30000), uint16_t(i % 30000)})) << i;
    }
    EXPECT_EQ(records.back().function, META_EOF);
    DeleteMetaFile(mf);
}

// Draws the shared sequence into an 800 x 600 canvas whose viewport maps
// the sequence's window onto it.
void PrepareViewport(HDC dc) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportExtEx(dc, 800, 600, nullptr);
}

TEST(GdiMetafile, PlaybackGivesThePixelsOfDirectDrawing) {
    qztest::LeakCheck leaks;
    Canvas direct(800, 600), played(800, 600), replayed(800, 600);
    PrepareViewport(direct.dc());
    gdiseq::DrawSequence(direct.dc());

    HDC recorder = CreateMetaFileA(nullptr);
    gdiseq::DrawSequence(recorder);
    HMETAFILE mf = CloseMetaFile(recorder);
    ASSERT_NE(mf, nullptr);
    PrepareViewport(played.dc());
    ASSERT_TRUE(PlayMetaFile(played.dc(), mf));

    // Played onto a metafile DC, the records are recorded again.
    HDC copier = CreateMetaFileA(nullptr);
    ASSERT_TRUE(PlayMetaFile(copier, mf));
    HMETAFILE copy = CloseMetaFile(copier);
    PrepareViewport(replayed.dc());
    ASSERT_TRUE(PlayMetaFile(replayed.dc(), copy));

    auto a = direct.Pixels(), b = played.Pixels(), c = replayed.Pixels();
    // Counts the non-white pixels so that three blank canvases cannot pass as equal.
    size_t drawn = size_t(std::count_if(a.begin(), a.end(), [](COLORREF p) { return p != RGB(255, 255, 255); }));
    EXPECT_GT(drawn, 5000u) << "the sequence draws something";
    EXPECT_TRUE(a == b) << "playback differs from direct drawing";
    EXPECT_TRUE(a == c) << "re-recorded playback differs";
    EXPECT_EQ(GetPixel(played.dc(), 250, 200), RGB(255, 0, 0)) << "the spokes' centre";
    DeleteMetaFile(copy);
    DeleteMetaFile(mf);
}

// The objects a playback makes are its own: when it ends, the DC has its
// own objects selected again whatever the records left selected, and the
// objects made are gone (the leak check), on a DC that draws and on one
// that records.
TEST(GdiMetafile, PlaybackSelectsTheDcsOwnObjectsBack) {
    qztest::LeakCheck leaks;
    HDC recorder = CreateMetaFileA(nullptr);
    HGDIOBJ made[] = {CreatePen(PS_SOLID, 0, RGB(255, 0, 0)), CreateSolidBrush(RGB(0, 255, 0)),
                      CreateFontA(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_TT_PRECIS, 0,
                                  DRAFT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial")};
    // Selecting into the recorder writes a creation and a selection for each object.
    for (HGDIOBJ object : made) SelectObject(recorder, object);
    Ellipse(recorder, 10, 10, 50, 40);
    TextOutA(recorder, 5, 5, "A", 1);
    HMETAFILE mf = CloseMetaFile(recorder);
    ASSERT_NE(mf, nullptr);
    // The objects can go once the metafile is closed; playback makes its own from the records.
    for (HGDIOBJ object : made) DeleteObject(object);

    Canvas canvas(64, 48);
    HDC copier = CreateMetaFileA(nullptr);
    // The same check runs on a drawing DC and on a recording DC.
    for (HDC dc : {canvas.dc(), copier}) {
        HGDIOBJ own[] = {CreatePen(PS_DASH, 0, RGB(1, 2, 3)), CreateSolidBrush(RGB(4, 5, 6)),
                         CreateFontA(-9, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_TT_PRECIS, 0,
                                     DRAFT_QUALITY, DEFAULT_PITCH | FF_ROMAN, "Times New Roman")};
        HGDIOBJ before[3];
        for (int i = 0; i < 3; ++i) before[i] = SelectObject(dc, own[i]);
        ASSERT_TRUE(PlayMetaFile(dc, mf));
        for (int i = 0; i < 3; ++i) {
            // SelectObject answers the object it replaces, so getting own[i] back proves playback
            // left the DC's objects selected.
            EXPECT_EQ(SelectObject(dc, before[i]), own[i]) << "object " << i;
            DeleteObject(own[i]);
        }
    }
    DeleteMetaFile(CloseMetaFile(copier));
    DeleteMetaFile(mf);
}

TEST(GdiMetafile, HandleCallsCopyAndValidate) {
    qztest::LeakCheck leaks;
    HMETAFILE mf = RecordTypicalSequence();
    auto bytes = Bytes(mf);
    std::vector<uint8_t> half(100);
    // A buffer smaller than the metafile takes the first 100 bytes, and the call answers 100.
    EXPECT_EQ(GetMetaFileBitsEx(mf, 100, half.data()), 100u);
    EXPECT_TRUE(std::equal(half.begin(), half.end(), bytes.begin()));
    HMETAFILE copy = SetMetaFileBitsEx(UINT(bytes.size()), bytes.data());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Bytes(copy), bytes);
    EXPECT_EQ(GetObjectType(copy), DWORD(OBJ_METAFILE));
    // A metafile handle is not released by DeleteObject; the following DeleteMetaFile must still
    // succeed.
    EXPECT_FALSE(DeleteObject(copy)) << "metafiles are deleted with DeleteMetaFile";
    EXPECT_TRUE(DeleteMetaFile(copy));
    // The second deletion fails because the handle is already gone, and so does reading its bytes.
    EXPECT_FALSE(DeleteMetaFile(copy));
    EXPECT_EQ(GetMetaFileBitsEx(copy, 0, nullptr), 0u);
    std::vector<uint8_t> bad = bytes;
    // Byte 2 is the low byte of header word 1, the header size, which must be 9.
    bad[2] = 5;  // header size
    EXPECT_EQ(SetMetaFileBitsEx(UINT(bad.size()), bad.data()), nullptr);
    // 10 bytes cannot hold the 9-word header.
    EXPECT_EQ(SetMetaFileBitsEx(10, bytes.data()), nullptr);
    EXPECT_EQ(CreateMetaFileA("file.wmf"), nullptr) << "only memory metafiles";
    EXPECT_FALSE(PlayMetaFile(nullptr, mf));
    DeleteMetaFile(mf);
}

// Damaged bytes are skipped or end the playback; nothing is read outside
// the buffer (the sanitisers watch) and every object made is deleted.
// Damaged metafile bytes: a header the loader cannot take is refused; any
// other damage loads, and playback stops at the first record that does not
// fit (or skips what a record's counts cannot hold) and answers TRUE.
TEST(GdiMetafile, DamagedBytesPlaySafely) {
    qztest::LeakCheck leaks;
    HMETAFILE mf = RecordTypicalSequence();
    const auto good = Bytes(mf);
    DeleteMetaFile(mf);
    Canvas canvas(64, 48);
    // 0: not loaded; else what PlayMetaFile answered.
    auto play = [&](const std::vector<uint8_t> &bytes) -> int {
        HMETAFILE m = SetMetaFileBitsEx(UINT(bytes.size()), bytes.data());
        if (!m) return 0;
        const BOOL played = PlayMetaFile(canvas.dc(), m);
        DeleteMetaFile(m);
        return played ? 1 : -1;
    };
    // Writes value little-endian at a word index of a copy of the good bytes.
    auto patched = [&](size_t word, uint16_t value) {
        auto b = good;
        b[2 * word] = uint8_t(value);
        b[2 * word + 1] = uint8_t(value >> 8);
        return b;
    };
    // Word 9, straight after the header.
    const size_t first = 9;  // first record
    const struct {
        const char *what;
        std::vector<uint8_t> bytes;
        int want;
    } cases[] = {
        {"record size 0", patched(first, 0), 1},
        {"record smaller than its header", patched(first, 2), 1},
        {"record larger than the metafile", patched(first + 1, 0x7FFF), 1},
        {"no object slots declared", patched(5, 0), 1},
        {"header larger than the bytes", patched(1, 0xFFFF), 0},
        {"not a metafile type", patched(0, 7), 0},
        {"cut short, no end record", std::vector<uint8_t>(good.begin(), good.begin() + 200), 1},
        {"cut inside the header", std::vector<uint8_t>(good.begin(), good.begin() + 12), 0},
    };
    for (const auto &c : cases) EXPECT_EQ(play(c.bytes), c.want) << c.what;
    // Records whose counts point past their ends, or name slots that do
    // not exist.
    auto records = Records(good);
    // Word index of the current record, advanced by its size so that patches land on the record's
    // own parameters.
    size_t at = 9;
    for (const Record &r : records) {
        if (r.function == META_POLYLINE || r.function == META_EXTTEXTOUT ||
            r.function == META_CREATEPALETTE)
            EXPECT_EQ(play(patched(at + 3 + (r.function == META_EXTTEXTOUT ? 2 : 0), 0x7FF0)), 1)
                << "record " << r.function;
        if (r.function == META_SELECTOBJECT || r.function == META_DELETEOBJECT)
            EXPECT_EQ(play(patched(at + 3, 0xFFFE)), 1) << "record " << r.function;
        at += 3 + r.params.size();
    }
    // Random damage behind an intact header always loads and plays.
    std::mt19937 random(5);
    for (int round = 0; round < 400; ++round) {
        auto b = good;
        // Byte offsets start at 18, past the 18-byte header, so the header stays intact; the fixed
        // seed makes every run damage the same bytes.
        for (int k = 0; k < 4; ++k) b[9 * 2 + random() % (b.size() - 18)] = uint8_t(random());
        ASSERT_EQ(play(b), 1) << "round " << round;
    }
}

TEST(GdiMetafile, DeletingAnObjectTellsEveryOpenRecording) {
    qztest::LeakCheck leaks;
    HDC one = CreateMetaFileA(nullptr), two = CreateMetaFileA(nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    // The brush is selected into both recordings before the stock brush replaces it in each.
    SelectObject(one, brush);
    SelectObject(two, brush);
    SelectObject(two, GetStockObject(WHITE_BRUSH));
    SelectObject(one, GetStockObject(WHITE_BRUSH));
    EXPECT_TRUE(DeleteObject(brush));
    HMETAFILE a = CloseMetaFile(one), b = CloseMetaFile(two);
    for (HMETAFILE mf : {a, b}) {
        auto records = Records(Bytes(mf));
        ASSERT_GE(records.size(), 2u);
        // The record before the end record must be the deletion, in the recording that deselected
        // the brush first as well as in the other.
        EXPECT_EQ(records[records.size() - 2].function, META_DELETEOBJECT);
        DeleteMetaFile(mf);
    }
}

void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// A placeable header tells readers the picture's bounds and units.
std::vector<uint8_t> Placeable(const std::vector<uint8_t> &metafile, int width, int height) {
    // The first two words form the placeable header's key, low word first. Then come a zero
    // handle, a box from (0, 0) to width and height, 1000 units per inch, a zero 32-bit reserved
    // field, and in w[10] the XOR of the first ten words.
    uint16_t w[11] = {0xCDD7, 0x9AC6, 0, 0, 0, uint16_t(width), uint16_t(height), 1000, 0, 0, 0};
    for (int i = 0; i < 10; ++i) w[10] ^= w[i];
    std::vector<uint8_t> out;
    for (uint16_t v : w) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    out.insert(out.end(), metafile.begin(), metafile.end());
    return out;
}

TEST(GdiMetafile, RealReaderAcceptsOurMetafilesWithoutWarnings) {
    const char *reader = "/usr/bin/wmf2svg";
    // The test is skipped, not failed, where the reader is absent.
    if (access(reader, X_OK) != 0) GTEST_SKIP() << "wmf2svg is not installed";
    HDC dc = CreateMetaFileA(nullptr);
    gdiseq::DrawSequence(dc);
    HMETAFILE mf = CloseMetaFile(dc);
    auto bytes = Placeable(Bytes(mf), gdiseq::kWidth, gdiseq::kHeight);
    DeleteMetaFile(mf);
    // Named by process, so test runs side by side never share the files.
    std::string stem = testing::TempDir() + "/qz_gdi_sequence_" + std::to_string(getpid());
    std::string wmf = stem + ".wmf", svg = stem + ".svg", log = stem + ".log";
    WriteFile(wmf, bytes);
    // Both output streams of the reader go to the log, so any message at all shows up in it.
    std::string command = std::string(reader) + " -o " + svg + " " + wmf + " > " + log + " 2>&1";
    int status = std::system(command.c_str());
    std::string output = qztest::ReadFile(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // An empty log is required, so a warning fails the test even when the exit status is 0.
    EXPECT_EQ(output, "") << "the reader complained";
    std::string picture = qztest::ReadFile(svg);
    EXPECT_NE(picture.find("<svg"), std::string::npos);
    // Text drawn by the shared sequence must come through in the SVG.
    EXPECT_NE(picture.find("Upwards"), std::string::npos) << "texts reach the reader";
    EXPECT_NE(picture.find("ellipse"), std::string::npos);
    std::remove(wmf.c_str());
    std::remove(svg.c_str());
    std::remove(log.c_str());
}

}  // namespace
