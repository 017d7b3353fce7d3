#include <cstring>

#include "runtime/runtime.h"
#include "startup/entry.h"
#include "startup/state.h"

namespace lumo {

void LoadConfig(Program& p) {
  int file = DosOpen(p, "lumo.cfg");
  if (file < 0) {
    WriteLine(p, "");
    WriteLine(p, "");
    WriteLine(p, "\a");
    WriteLine(p, "Cannot load file: lumo.cfg");
    WriteLine(p, "Run SETUP.EXE and try again.");
    Halt(p, 0);
  }
  // A short file fills only the start of the record; the rest stays zero.
  DosRead(p, file, p.Address(p.s.startup.ConfigRecord), sizeof(p.s.startup.ConfigRecord));
  DosClose(p, file);
}

}  // namespace lumo
