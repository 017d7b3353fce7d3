#pragma once
#include <cstdint>
#include <string_view>

#include "frame/program.h"

namespace lumo {

// The program's run-time library: its calls of DOS, written once for all subsystems.

// Opens an existing file for reading; returns the handle, or -1 when the open fails.
int DosOpen(Program& p, std::string_view name);
void DosSeek(Program& p, int handle, uint32_t position);
// Reads up to `count` bytes to `buffer` (conventional memory); returns the bytes read.
uint16_t DosRead(Program& p, int handle, pc::FarPtr buffer, uint16_t count);
void DosClose(Program& p, int handle);

// Writes text to standard output.
void WriteText(Program& p, std::string_view text);
// Writes text and a CR LF line end.
void WriteLine(Program& p, std::string_view text);
// Ends the program with an exit code. Does not return.
[[noreturn]] void Halt(Program& p, uint8_t code);

// A block from the heap. When the heap cannot supply it the program ends with run-time error
// 203, naming `place` in its message.
pc::FarPtr GetMem(Program& p, uint16_t size, std::string_view place);
void FreeMem(Program& p, pc::FarPtr block);
// Where a block of conventional memory is, for the program's own code.
inline uint8_t* Bytes(Program& p, pc::FarPtr at) { return p.m.Mem(at); }

}  // namespace lumo
