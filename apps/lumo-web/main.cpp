// lumo-web: the reader in a web page. The page (page.js) writes the issue's files into the
// folder /issue of the module's own file system, then starts this, with `--open ITEM:SPREAD`
// when its address names a place in the issue, and `--resume` when it put the last session's
// log, which did not end in order, into /session/log.
#include <emscripten.h>

#include <cstring>
#include <memory>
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

// The session's log, kept by the page in the browser's storage between visits.
constexpr const char* kLogPath = "/session/log";

int main(int argc, char** argv) {
  host::web::WebHost host;
  session::SessionPlayer player;
  std::optional<session::Position> open;
  bool resume = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--resume") == 0) resume = true;
    if (std::strcmp(argv[i], "--open") == 0 && i + 1 < argc) {
      open = session::ParseOpen(argv[i + 1]);
      if (!open) host.Note(std::string("no such place in the issue: ") + argv[i + 1]);
    }
  }
  std::optional<session::Log> last;
  if (resume) {
    try {
      last = session::ReadLog(kLogPath);
    } catch (const session::LogError& e) {
      host.Note(std::string("the last session's log cannot be used (") + e.what() +
                "); starting afresh");
    }
  }
  if (last)
    player.Replay(*last, "/issue");
  else if (open)
    player.Open(*open);
  // A log replayed as it is goes on; any other starts afresh.
  const bool goesOn =
      last && player.Playing() && last->header.files == session::HashIssue("/issue");
  player.Record(goesOn
                    ? std::make_unique<session::LogWriter>(kLogPath, last->validBytes)
                    : std::make_unique<session::LogWriter>(kLogPath, session::NewHeader("/issue")),
                !goesOn);
  host.SetFeed([&](pc::Machine& m, uint64_t now, bool idle, bool& playing) {
    const uint64_t next = player.Service(m, now, idle, playing);
    for (const std::string& note : player.TakeNotes()) host.Note(note);
    return next;
  });
  host.OnEarlyWake([&](uint64_t at) { player.Wake(at); });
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
  // The program's own end needs no resuming: its log goes.
  if (end.reason == pc::EndReason::Exit)
    player.Retire();
  else
    player.Finish();
  for (const std::string& note : player.TakeNotes()) host.Note(note);
  host.Ended(end);
  return end.code;
}
