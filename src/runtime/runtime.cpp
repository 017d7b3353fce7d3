/*
 * Wraps DOS calls for files, text output, memory and program exit. Each wrapper starts from
 * Registers(), sets the function number and arguments, and goes through Call; those that report
 * failure read the carry flag from the result. Names and text are first copied into RuntimeState
 * buffers, because DOS needs them at a data segment address. FatalStop ties the exit steps, the
 * message output and Halt together.
 */
#include "runtime/runtime.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "pc/interrupts.h"
#include "runtime/state.h"

namespace lumo {
namespace {

using namespace pc::dos_call;

pc::Regs Call(Program& p, pc::Regs r) {
  p.m.Int(kVector, r);
  return r;
}

}  // namespace

int DosOpen(Program& p, std::string_view name) {
  auto& buf = VarsOf<RuntimeState>(p).DosName;
  // Names are cut to 255 bytes, leaving room for the zero that ends the string for DOS.
  size_t n = std::min(name.size(), sizeof(buf) - 1);
  std::memcpy(buf, name.data(), n);
  buf[n] = 0;
  pc::Regs r = p.Registers();
  r.set_ah(kOpen);
  r.set_al(kReadOnly);
  r.dx = p.Address(buf).off;
  r = Call(p, r);
  // Handles fit in 16 bits, so -1 in the wider int cannot be mistaken for one.
  return r.carry ? -1 : r.ax;
}

void DosSeek(Program& p, int handle, uint32_t position) {
  pc::Regs r = p.Registers();
  r.set_ah(kSeek);
  r.set_al(kFromStart);
  r.bx = static_cast<uint16_t>(handle);
  // The position is split over two registers: 0x12345 gives cx 1 and dx 0x2345.
  r.cx = static_cast<uint16_t>(position >> 16);
  r.dx = static_cast<uint16_t>(position);
  Call(p, r);
}

uint16_t DosRead(Program& p, int handle, pc::FarPtr buffer, uint16_t count) {
  pc::Regs r = p.Registers();
  r.set_ah(kRead);
  r.bx = static_cast<uint16_t>(handle);
  r.cx = count;
  // The buffer may lie outside the data segment, so DS is replaced for this call.
  r.ds = buffer.seg;
  r.dx = buffer.off;
  r = Call(p, r);
  // A failed read returns 0, the same as reading at the end of the file.
  return r.carry ? 0 : r.ax;
}

void DosClose(Program& p, int handle) {
  pc::Regs r = p.Registers();
  r.set_ah(kClose);
  r.bx = static_cast<uint16_t>(handle);
  Call(p, r);
}

void WriteText(Program& p, std::string_view text) {
  auto& buf = VarsOf<RuntimeState>(p).DosText;
  while (!text.empty()) {
    // Text longer than the buffer goes out in pieces: 600 bytes become writes of 256, 256 and 88.
    // Empty text makes no call.
    size_t n = std::min(text.size(), sizeof(buf));
    std::memcpy(buf, text.data(), n);
    pc::Regs r = p.Registers();
    r.set_ah(kWrite);
    r.bx = kStandardOutput;
    r.cx = static_cast<uint16_t>(n);
    r.dx = p.Address(buf).off;
    Call(p, r);
    text.remove_prefix(n);
  }
}

void WriteLine(Program& p, std::string_view text) {
  WriteText(p, text);
  WriteText(p, "\r\n");
}

void Halt(Program& p, uint8_t code) {
  pc::Regs r = p.Registers();
  r.set_ah(kExit);
  r.set_al(code);
  Call(p, r);
  std::abort();  // DOS does not come back from its exit function
}

void AddExitStep(Program& p, ExitStep step) {
  RuntimeState& rt = VarsOf<RuntimeState>(p);
  for (int i = 0; i < rt.ExitStepCount; ++i)
    if (rt.ExitSteps[i] == step) return;
  if (rt.ExitStepCount < std::size(rt.ExitSteps)) rt.ExitSteps[rt.ExitStepCount++] = step;
}

void DropExitStep(Program& p, ExitStep step) {
  RuntimeState& rt = VarsOf<RuntimeState>(p);
  // Closes the gap and keeps the order of the remaining steps; a step that is not registered
  // leaves the count unchanged.
  ExitStep* end = std::remove(rt.ExitSteps, rt.ExitSteps + rt.ExitStepCount, step);
  rt.ExitStepCount = static_cast<uint8_t>(end - rt.ExitSteps);
}

void RunExitSteps(Program& p) {
  RuntimeState& rt = VarsOf<RuntimeState>(p);
  // Each step is forgotten before it runs, so that one which ends the program (a closed window)
  // does not run again on the way out.
  while (rt.ExitStepCount > 0) rt.ExitSteps[--rt.ExitStepCount](p);
}

void FatalStop(Program& p, std::initializer_list<std::string_view> lines, uint8_t code) {
  // The steps run first so that the message is written after the video mode has been put back.
  RunExitSteps(p);
  for (std::string_view line : lines) WriteLine(p, line);
  Halt(p, code);
}

pc::FarPtr GetMem(Program& p, uint16_t size, std::string_view place) {
  pc::Regs r = p.Registers();
  r.set_ah(kAllocate);
  // DOS allocates in paragraphs of 16 bytes, so the size is rounded up: 16 bytes take 1 paragraph,
  // 17 take 2. The sum is wider than 16 bits, so 65535 gives 4096 and does not wrap.
  r.bx = static_cast<uint16_t>((size + 15u) >> 4);
  r = Call(p, r);
  if (r.carry) FatalStop(p, {"Runtime error 203 at " + std::string(place) + "."}, 203);
  return {r.ax, 0};
}

// Only the segment identifies the block, so pass the one GetMem returned.
void FreeMem(Program& p, pc::FarPtr block) {
  pc::Regs r = p.Registers();
  r.set_ah(kFree);
  r.es = block.seg;
  Call(p, r);
}

}  // namespace lumo
