#pragma once
// I/O ports of the PC outside the video adapter (whose facts are in vga_registers.h), their bits,
// and the interrupt vector table.
#include <cstdint>

namespace pc::ports {

// Keyboard controller.
inline constexpr uint16_t kKeyboardData = 0x60;        // read: the scan code byte being delivered
inline constexpr uint16_t kSystemControl = 0x61;       // port B
inline constexpr uint8_t kKeyboardAcknowledge = 0x80;  // port B bit 7, pulsed: byte taken

// Interrupt controller (the master 8259).
inline constexpr uint16_t kPicCommand = 0x20;
inline constexpr uint16_t kPicMask = 0x21;        // bit n set: IRQ n masked
inline constexpr uint8_t kEndOfInterrupt = 0x20;  // non-specific, written to kPicCommand
inline constexpr int kKeyboardIrq = 1;
inline constexpr uint8_t kKeyboardIrqBit = 1u << kKeyboardIrq;
inline constexpr uint8_t kBiosPicMask = 0xB8;  // as the BIOS leaves it: timer, keyboard, cascade on

// The interrupt vector table at 0000:0000, one far address (offset, then segment) a vector.
inline constexpr uint8_t kKeyboardVector = 0x09;  // IRQ 1
constexpr uint16_t VectorOffset(uint8_t vector) { return static_cast<uint16_t>(4 * vector); }
constexpr uint16_t VectorSegment(uint8_t vector) { return static_cast<uint16_t>(4 * vector + 2); }

}  // namespace pc::ports
