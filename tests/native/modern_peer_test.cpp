// The modern picture of a drawing with every entity kind of the modern
// model, scored against ezdxf's drawing add-on (a peer renderer, not an
// oracle). Skips when ezdxf or the shared comparison tools are missing.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "qzdxf/picture.h"

namespace {

const std::string kTools = std::string(QZDXF_CORPUS_DIR) + "/../../tools";
const std::string kPython = "/usr/bin/python3";

bool Succeeds(const std::string &command) { return std::system(command.c_str()) == 0; }

std::string Scratch(const std::string &name) {
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/qzdxf_modern_peer_" + std::to_string(::getpid()) + "_" + name;
}

// The first line a command prints.
std::string Output(const std::string &command) {
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char line[256];
        if (std::fgets(line, sizeof line, p)) out = line;
        pclose(p);
    }
    return out;
}

TEST(ModernPeer, EveryModelKindIsDrawnAsEzdxfDrawsIt) {
    if (!Succeeds(kPython + " -c 'import ezdxf, numpy, PIL' >/dev/null 2>&1"))
        GTEST_SKIP() << "ezdxf, numpy or PIL is not installed for " << kPython;
    if (access((kTools + "/peer_render.py").c_str(), R_OK) != 0)
        GTEST_SKIP() << "the shared comparison tools are not at " << kTools;
    const std::string dxf = Scratch("mix.dxf"), ours = Scratch("ours.png"), peer = Scratch("peer.png");
    ASSERT_TRUE(Succeeds(kPython + " " + QZDXF_FIXTURE_DIR + "/modern_peer.py " + dxf));
    ASSERT_TRUE(Succeeds(kPython + " " + kTools + "/peer_render.py " + dxf + " " + peer +
                    " --white >/dev/null 2>&1"));
    QzdxfPictureRequest r{};
    r.size = sizeof r;
    r.format = QZDXF_PICTURE_PNG;
    r.width = 800;
    r.height = 600;
    r.background = 0xFFFFFF;
    r.entities = QZDXF_ENTITIES_MODERN;
    ASSERT_EQ(WriteDxfPicture(dxf.c_str(), nullptr, 0, &r, ours.c_str(), nullptr), 1);
    // "recall precision f1" with the aspect ratio kept.
    const std::string score = Output(kPython + " " + kTools + "/inkscore.py " + ours + " " + peer);
    double recall = 0, precision = 0, f1 = 0;
    ASSERT_EQ(std::sscanf(score.c_str(), "%lf %lf %lf", &recall, &precision, &f1), 3) << score;
    // The peer also draws the dimension's text, which is an MTEXT.
    EXPECT_GT(recall, 0.95) << score;
    EXPECT_GT(precision, 0.95) << score;
    std::remove(dxf.c_str());
    std::remove(ours.c_str());
    std::remove(peer.c_str());
}

}  // namespace
