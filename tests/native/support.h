// Helpers shared by the native tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qzdxf.h"

namespace qztest {

// A movable global block holding the bytes, unlocked; the caller frees it.
HGLOBAL MakeBlock(const std::string &bytes, size_t extra = 0);
std::string ReadFile(const std::string &path);
std::string Fixture(const std::string &name);      // path under tests/native/fixtures
std::string CorpusFile(const std::string &name);   // path in the shared corpus
std::vector<std::string> CorpusDrawings();         // every drawing in the corpus (.dxf or .DXF), sorted

// The shared corpus lives beside the source tree, not in it, so a fresh
// clone has none. Every test that reads it starts with
// QZTEST_SKIP_WITHOUT_CORPUS(): skipped, naming the folder, never passed
// over an empty list and never failed.
bool HaveCorpus();
std::string NoCorpusMessage();
#define QZTEST_SKIP_WITHOUT_CORPUS() \
    if (!qztest::HaveCorpus()) GTEST_SKIP() << qztest::NoCorpusMessage()

// Fails the test when a scope ends with more live blocks, files, GDI
// objects or DCs than it began with.
class LeakCheck {
public:
    LeakCheck() : before_(QzGetResourceCounts()) {}
    ~LeakCheck();

private:
    QzResourceCounts before_;
};

}  // namespace qztest
