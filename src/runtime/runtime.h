#pragma once
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "runtime/program.h"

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

// Exit steps, as a DOS run-time library's exit procedures: whatever changes the machine (the
// keyboard vector, the music, the video mode) registers the step that puts it back, and drops it
// when it puts it back in order itself. A step registered twice keeps its first place.
void AddExitStep(Program& p, ExitStep step);
void DropExitStep(Program& p, ExitStep step);
// Runs the registered steps, the last registered first, and forgets them.
void RunExitSteps(Program& p);
// The program's fatal stop: the exit steps, then the message lines, then the end with `code`.
[[noreturn]] void FatalStop(Program& p, std::initializer_list<std::string_view> lines,
                            uint8_t code);

// A block from the heap. When the heap cannot supply it the program ends with run-time error
// 203, naming `place` in its message.
pc::FarPtr GetMem(Program& p, uint16_t size, std::string_view place);
void FreeMem(Program& p, pc::FarPtr block);
// Where a block of conventional memory is, for the program's own code.
inline uint8_t* Bytes(Program& p, pc::FarPtr at) { return p.m.Mem(at); }

}  // namespace lumo
