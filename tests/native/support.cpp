/*
 * Implements the shared test helpers: global blocks filled with given bytes, whole-file reads,
 * fixture and corpus paths, and corpus discovery. Resource counts from QzGetResourceCounts are
 * checked in two ways. LeakCheck compares a single scope, and a listener registered during static
 * initialisation compares every test. HaveCorpus scans the corpus folder once and keeps the answer
 * for the rest of the process.
 */
#include "support.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qztest {

// GMEM_ZEROINIT makes any extra bytes after the content zero. If allocation fails, nullptr is
// returned; with empty bytes nothing is locked or copied.
HGLOBAL MakeBlock(const std::string &bytes, size_t extra) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size() + extra);
    if (!h) return nullptr;
    if (!bytes.empty()) {
        void *p = GlobalLock(h);
        std::memcpy(p, bytes.data(), bytes.size());
        // Unlocked before return, so the caller receives a lock count of 0, which the source
        // tests' lock checks rely on.
        GlobalUnlock(h);
    }
    return h;
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Fixture(const std::string &name) { return std::string(QZDXF_FIXTURE_DIR) + "/" + name; }
std::string CorpusFile(const std::string &name) { return std::string(QZDXF_CORPUS_DIR) + "/" + name; }

std::vector<std::string> CorpusDrawings() {
    std::vector<std::string> files;
    std::error_code ec;
    // The error_code overload turns a missing folder into an empty list instead of an exception,
    // and HaveCorpus turns that empty list into a skip.
    for (auto &e : std::filesystem::directory_iterator(QZDXF_CORPUS_DIR, ec)) {
        // Some drawings come from systems that write the extension in capitals.
        std::string ext = e.path().extension().string();
        for (char &ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        if (ext == ".dxf") files.push_back(e.path().string());
    }
    // Directory order is unspecified, so the files are sorted to keep the order the same from run
    // to run.
    std::sort(files.begin(), files.end());
    return files;
}

bool HaveCorpus() {
    // A function-local static, so the folder is scanned only on the first call.
    static const bool have = !CorpusDrawings().empty();
    return have;
}

std::string NoCorpusMessage() {
    return std::string("the drawing corpus is absent (no .dxf in ") + QZDXF_CORPUS_DIR + ")";
}

namespace {

// Fails any test that ends with more live blocks, files, GDI objects or DCs
// than it began with. It is appended after the result printer, and test-end
// events reach listeners in reverse order, so the failure is reported with
// the test it belongs to.
class ResourceAccounting : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo &) override { before_ = QzGetResourceCounts(); }
    void OnTestEnd(const testing::TestInfo &) override {
        const QzResourceCounts after = QzGetResourceCounts();
        const struct {
            const char *what;
            long before, after;
        } kinds[] = {{"global blocks", before_.globalBlocks, after.globalBlocks},
                     {"local blocks", before_.localBlocks, after.localBlocks},
                     {"open files", before_.openFiles, after.openFiles},
                     {"GDI objects", before_.gdiObjects, after.gdiObjects},
                     {"DCs", before_.deviceContexts, after.deviceContexts}};
        // Only an increase fails; a test that ends with fewer live resources than it began with
        // passes here.
        for (const auto &k : kinds)
            if (k.after > k.before)
                ADD_FAILURE() << "the test left " << (k.after - k.before) << " more live "
                              << k.what << " than it began with";
    }

    QzResourceCounts before_{};
};

// Runs during static initialisation, before any test starts; gtest owns the listener once it is
// appended.
[[maybe_unused]] const bool resourceAccountingRegistered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ResourceAccounting);
    return true;
}();

}  // namespace

// Unlike the listener, this requires exact equality, so freeing more than was made also fails.
LeakCheck::~LeakCheck() {
    QzResourceCounts after = QzGetResourceCounts();
    EXPECT_EQ(after.globalBlocks, before_.globalBlocks) << "global blocks leaked";
    EXPECT_EQ(after.localBlocks, before_.localBlocks) << "local blocks leaked";
    EXPECT_EQ(after.openFiles, before_.openFiles) << "files left open";
    EXPECT_EQ(after.gdiObjects, before_.gdiObjects) << "GDI objects leaked";
    EXPECT_EQ(after.deviceContexts, before_.deviceContexts) << "DCs leaked";
}

}  // namespace qztest
