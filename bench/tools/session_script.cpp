// lumo-bench-script DIR: prints the lumo-headless script of bench/run's whole-process session
// over the issue in DIR: the titles, the menu, the longest article opened from it, ten page
// turns (to the article's end and back, as far as it reaches), back to the menu, Esc.
#include <cstdio>
#include <exception>
#include <string>

#include "support/bench_issue.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumo-bench-script DIR\n");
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
