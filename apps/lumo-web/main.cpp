// lumo-web: the reader in a web page. The page (page.js) writes the files into the
// folder /issue of the module's own file system, then starts this.
#include <emscripten.h>

#include "host/web/web_host.h"
#include "pc/machine.h"
#include "startup/entry.h"
#include "screen_text.h"

namespace {

EM_JS(void, page_screen_text, (const char* json), { Module.page.screenText(UTF8ToString(json)); });

}  // namespace

int main() {
  webhost::WebHost host;
  pc::MachineConfig config;
  config.dir = "/issue";
  pc::Machine machine(host, config);
  // Each time the reader waits for the person reading, the page gets what it shows in words.
  host.OnWait([](pc::Machine& m) {
    const uint8_t* data = m.Mem(pc::Machine::kProgramSegment, 0);
    page_screen_text(lumoweb::ScreenText({data, 0x10000}).c_str());
  });
  pc::ProgramEnd end = lumo::RunReader(machine);
  host.Ended(end);
  return end.code;
}
