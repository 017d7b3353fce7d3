// lumo-web: the reader in a web page. The page (page.js) writes the files into the
// folder /issue of the module's own file system, then starts this.
#include "host/web/web_host.h"
#include "pc/machine.h"
#include "startup/entry.h"

int main() {
  webhost::WebHost host;
  pc::MachineConfig config;
  config.dir = "/issue";
  pc::Machine machine(host, config);
  pc::ProgramEnd end = lumo::RunReader(machine);
  host.Ended(end);
  return end.code;
}
