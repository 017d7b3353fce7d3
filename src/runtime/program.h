#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>

#include "pc/machine.h"
#include "runtime/state.h"

namespace lumo {

// What the program has of the PC, as a DOS program has it: ports, the video window,
// conventional memory, software interrupts, the interrupt flag, and handlers it registers to
// get far addresses for the vector table. Nothing else of the machine is in reach.
class Hardware {
 public:
  explicit Hardware(pc::Machine& machine) : m_(machine) {}

  uint8_t In(uint16_t port) { return m_.In(port); }
  // A loop reading input status 1 until (status & mask) == want: its last status.
  uint8_t InStatusUntil(uint8_t mask, uint8_t want) { return m_.InStatusUntil(mask, want); }
  void Out(uint16_t port, uint8_t value) { m_.Out(port, value); }
  uint8_t VideoRead(uint16_t offset) { return m_.VideoRead(offset); }
  void VideoWrite(uint16_t offset, uint8_t value) { m_.VideoWrite(offset, value); }
  void VideoMove(uint16_t from, uint16_t to, uint16_t count) { m_.VideoMove(from, to, count); }
  void Int(uint8_t vector, pc::Regs& regs) { m_.Int(vector, regs); }
  void DisableInterrupts() { m_.DisableInterrupts(); }
  void EnableInterrupts() { m_.EnableInterrupts(); }
  uint8_t* Mem(uint16_t seg, uint16_t off) { return m_.Mem(seg, off); }
  uint8_t* Mem(pc::FarPtr p) { return m_.Mem(p); }
  uint16_t Peek16(uint16_t seg, uint16_t off) const { return m_.Peek16(seg, off); }
  void Poke16(uint16_t seg, uint16_t off, uint16_t value) { m_.Poke16(seg, off, value); }
  pc::FarPtr RegisterHandler(std::function<void()> handler) {
    return m_.RegisterHandler(std::move(handler));
  }

 private:
  pc::Machine& m_;
};

// All of the program's variables, its data segment: defined at the top of the program, where
// every unit's variables are known. The units below reach their own through VarsOf.
struct State;

// The running program: the machine as the program has it, and its data segment, which lives
// in the machine's memory. Every operation of the program takes it.
class Program {
 public:
  // Loads a fresh program into the machine: its data segment zeroed.
  explicit Program(pc::Machine& machine);

  Hardware m;
  State& s;

  static constexpr uint16_t DataSegment() { return pc::Machine::kProgramSegment; }
  uint8_t* DataBytes() { return data_; }
  const uint8_t* DataBytes() const { return data_; }
  // The far address of a variable in the data segment.
  pc::FarPtr Address(const void* variable) const;
  // Registers with DS set to the data segment, as the program's code always has them.
  pc::Regs Registers() const {
    pc::Regs r;
    r.ds = DataSegment();
    r.es = DataSegment();
    r.ss = DataSegment();
    return r;
  }

 private:
  uint8_t* data_;
};

// The data segment holds each unit's variables, one unit after another in the order the units
// are linked (the layer order), as a DOS linker lays out the data of a program's units. Each
// unit's variables are one struct, and next to it a DataAt specialisation says where it starts:
// After<Vars, Below>(), right after the unit below it.
template <class Vars>
struct DataAt;

template <>
struct DataAt<RuntimeState> {
  static constexpr size_t offset = 0;
};

template <class Vars>
constexpr size_t DataEnd() {
  return DataAt<Vars>::offset + sizeof(Vars);
}

template <class Vars, class Below>
constexpr size_t After() {
  return (DataEnd<Below>() + alignof(Vars) - 1) / alignof(Vars) * alignof(Vars);
}

// A unit's variables in the running program.
template <class Vars>
Vars& VarsOf(Program& p) {
  static_assert(DataEnd<Vars>() <= 65536, "the data segment is one 64 KiB segment");
  return *std::launder(reinterpret_cast<Vars*>(p.DataBytes() + DataAt<Vars>::offset));
}
template <class Vars>
const Vars& VarsOf(const Program& p) {
  return VarsOf<Vars>(const_cast<Program&>(p));
}

}  // namespace lumo
