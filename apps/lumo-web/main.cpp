// lumo-web: the reader in a web page. The page (page.js) writes the files into the
// folder /issue of the module's own file system, then starts this, with `--open ITEM:SPREAD`
// when its address names a place in the issue.
#include <emscripten.h>

#include <cstring>
#include <optional>
#include <string>

#include "host/web/web_host.h"
#include "pc/machine.h"
#include "screen_text.h"
#include "session/position.h"
#include "session/session.h"
#include "startup/entry.h"

namespace {

EM_JS(void, page_screen_text, (const char* json), { Module.page.screenText(UTF8ToString(json)); });
EM_JS(void, page_position, (int item, int spread), { Module.page.position(item, spread); });

}  // namespace

int main(int argc, char** argv) {
  webhost::WebHost host;
  session::SessionPlayer player;
  std::optional<session::Position> open;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--open") == 0) {
      open = session::ParseOpen(argv[i + 1]);
      if (!open) host.Note(std::string("no such place in the issue: ") + argv[i + 1]);
    }
  if (open) {
    player.Open(*open);
    host.SetFeed([&](pc::Machine& m, uint64_t now, bool idle, bool& playing) {
      const uint64_t next = player.Service(m, now, idle, playing);
      for (const std::string& note : player.TakeNotes()) host.Note(note);
      return next;
    });
  }
  pc::MachineConfig config;
  config.dir = "/issue";
  pc::Machine machine(host, config);
  // Each time the reader waits for the person reading, the page gets what it shows in words,
  // and where the reader is, for its address.
  host.OnWait([](pc::Machine& m) {
    const uint8_t* data = m.Mem(pc::Machine::kProgramSegment, 0);
    page_screen_text(lumoweb::ScreenText({data, 0x10000}).c_str());
    const session::Position at = session::ReadPosition(m);
    const bool article = at.where == session::Position::Where::Article;
    page_position(article ? at.item : 0, article ? at.spread : 0);
  });
  pc::ProgramEnd end = lumo::RunReader(machine);
  host.Ended(end);
  return end.code;
}
