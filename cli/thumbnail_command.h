// `qzdxf thumbnail -s SIZE INPUT OUTPUT`: a small PNG of a drawing for file
// managers (the freedesktop thumbnailer entry calls it).
#pragma once

#include <string>
#include <vector>

int RunThumbnailCommand(const std::vector<std::string> &args);
