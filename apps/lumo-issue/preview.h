#pragma once
#include <string>

// Writes the reader's spreads of the article text ARTICLE (UTF-8 source) as PNGs into `outDir`
// (made if missing), pages-01-02.png and on. Returns the exit status; throws on bad input.
int Preview(const std::string& article, const std::string& outDir);
