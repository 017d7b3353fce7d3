/*
 * Places the zeroed State directly in the machine's memory, so that a variable's distance from its
 * start is its offset; Address therefore holds only for variables inside State.
 */
#include "frame/program.h"

#include <new>

namespace lumo {

Program::Program(pc::Machine& machine)
    : m(machine), s(*new (machine.Mem(pc::Machine::kProgramSegment, 0)) State{}) {}

pc::FarPtr Program::Address(const void* variable) const {
  auto offset = static_cast<const uint8_t*>(variable) - reinterpret_cast<const uint8_t*>(&s);
  return {DataSegment(), static_cast<uint16_t>(offset)};
}

}  // namespace lumo
