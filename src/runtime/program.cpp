/*
 * Places the program's variables in the machine's own memory: s and data_ view the same 64 KiB
 * segment, which the constructor zeroes.
 */
#include "runtime/program.h"

#include <cstring>

namespace lumo {

Program::Program(pc::Machine& machine)
    : m(machine),
      s(*reinterpret_cast<State*>(machine.Mem(DataSegment(), 0))),
      data_(machine.Mem(DataSegment(), 0)) {
  std::memset(data_, 0, 65536);
}

// The variable must lie inside the data segment, as the offset keeps 16 bits.
pc::FarPtr Program::Address(const void* variable) const {
  auto offset = static_cast<const uint8_t*>(variable) - data_;
  return {DataSegment(), static_cast<uint16_t>(offset)};
}

}  // namespace lumo
