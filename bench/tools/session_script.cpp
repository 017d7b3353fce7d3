// lumo-bench-script DIR: prints the lumo-headless script of bench/run's whole-process session
// over the issue in DIR: the titles, the menu, the longest article opened from it, ten page
// turns (to the article's end and back, as far as it reaches), back to the menu, Esc.
// lumo-bench-script --reading DIR: half an hour of reading instead, for the resume figures:
// the titles, 20 articles opened from the menu (its highlight moved there and back), 200 page
// turns among them with pauses, the last article left open; then the window is closed.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "support/bench_issue.h"

namespace {

// Ten turns within an article of `pages` pages, on and back as far as it reaches.
void Turns(int pages, int pauseFrames) {
  int page = 0, direction = 1;
  for (int turn = 0; turn < 10; ++turn) {
    if (direction == 1 && page + 2 > pages) direction = -1;
    if (direction == -1 && page == 0) direction = 1;
    page += direction;
    std::printf("key %s\nwait\nframes %d\n", direction == 1 ? "right" : "left", pauseFrames);
  }
}

int Reading(const char* dir) {
  const std::vector<bench::Article> articles = bench::Articles(dir);
  if (articles.empty()) {
    std::fprintf(stderr, "lumo-bench-script: %s has no article\n", dir);
    return 1;
  }
  // 30 minutes: 20 articles of 10 turns, each turn 41 frames and a pause of 580 frames.
  std::printf("# 20 articles, 200 turns, about 30 minutes\nwait\n");
  for (int n = 0; n < 20; ++n) {
    const bench::Article& a = articles[n % articles.size()];
    for (const std::string& key : bench::KeysToOpen(a.item))
      std::printf("key %s\nwait\n", key.c_str());
    Turns(std::max(a.pages, 3), 580);
    if (n == 19) break;  // left open
    std::printf("key esc\nwait\n");
    // Back to where the menu starts, so that the keys to the next article hold.
    const std::vector<std::string> keys = bench::KeysToOpen(a.item);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
      const std::string& k = *it;
      const char* back = k == "right"  ? "left"
                         : k == "left" ? "right"
                         : k == "down" ? "up"
                         : k == "up"   ? "down"
                                       : nullptr;
      if (back) std::printf("key %s\nwait\n", back);
    }
  }
  std::printf("snap left.png\nclose\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 3 && std::string(argv[1]) == "--reading") return Reading(argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumo-bench-script: %s\n", e.what());
    return 1;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumo-bench-script [--reading] DIR\n");
    return 2;
  }
  try {
    const bench::Article article = bench::LongestArticle(argv[1]);
    if (article.pages < 3) {
      std::fprintf(stderr, "lumo-bench-script: %s has no article of 3 pages or more\n", argv[1]);
      return 1;
    }
    std::printf("# item %d, %d pages\nwait\n", article.item, article.pages);
    for (const std::string& key : bench::KeysToOpen(article.item))
      std::printf("key %s\nwait\n", key.c_str());
    int page = 0, direction = 1;
    for (int turn = 0; turn < 10; ++turn) {
      if (direction == 1 && page + 2 > article.pages) direction = -1;
      if (direction == -1 && page == 0) direction = 1;
      page += direction;
      std::printf("key %s\nwait\n", direction == 1 ? "right" : "left");
    }
    std::printf("key esc\nwait\nkey esc\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumo-bench-script: %s\n", e.what());
    return 1;
  }
  return 0;
}
