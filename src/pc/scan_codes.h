#pragma once
// The keyboard's set-1 scan codes, as the keyboard controller delivers them on port 60h: the
// make code of a key by its place on the keyboard; its break code is the make code with
// kBreakBit set. The grey keys (arrows and the block above them, right Ctrl and Alt, the
// keypad's Enter and slash) send kExtendedPrefix before the code of the key they stand in for.
#include <cstdint>

namespace pc::scan_code {

inline constexpr uint8_t kBreakBit = 0x80;
inline constexpr uint8_t kExtendedPrefix = 0xE0;
inline constexpr uint8_t kPausePrefix = 0xE1;

// The main block, row by row.
inline constexpr uint8_t kEsc = 0x01;
inline constexpr uint8_t k1 = 0x02, k2 = 0x03, k3 = 0x04, k4 = 0x05, k5 = 0x06, k6 = 0x07,
                         k7 = 0x08, k8 = 0x09, k9 = 0x0A, k0 = 0x0B;
inline constexpr uint8_t kMinus = 0x0C;
inline constexpr uint8_t kEquals = 0x0D;
inline constexpr uint8_t kBackspace = 0x0E;
inline constexpr uint8_t kTab = 0x0F;
inline constexpr uint8_t kQ = 0x10, kW = 0x11, kE = 0x12, kR = 0x13, kT = 0x14, kY = 0x15,
                         kU = 0x16, kI = 0x17, kO = 0x18, kP = 0x19;
inline constexpr uint8_t kLeftBracket = 0x1A;
inline constexpr uint8_t kRightBracket = 0x1B;
inline constexpr uint8_t kEnter = 0x1C;
inline constexpr uint8_t kLeftCtrl = 0x1D;
inline constexpr uint8_t kA = 0x1E, kS = 0x1F, kD = 0x20, kF = 0x21, kG = 0x22, kH = 0x23,
                         kJ = 0x24, kK = 0x25, kL = 0x26;
inline constexpr uint8_t kSemicolon = 0x27;
inline constexpr uint8_t kApostrophe = 0x28;
inline constexpr uint8_t kGrave = 0x29;
inline constexpr uint8_t kLeftShift = 0x2A;
inline constexpr uint8_t kBackslash = 0x2B;
inline constexpr uint8_t kZ = 0x2C, kX = 0x2D, kC = 0x2E, kV = 0x2F, kB = 0x30, kN = 0x31,
                         kM = 0x32;
inline constexpr uint8_t kComma = 0x33;
inline constexpr uint8_t kPeriod = 0x34;
inline constexpr uint8_t kSlash = 0x35;
inline constexpr uint8_t kRightShift = 0x36;
inline constexpr uint8_t kPadMultiply = 0x37;
inline constexpr uint8_t kLeftAlt = 0x38;
inline constexpr uint8_t kSpace = 0x39;
inline constexpr uint8_t kCapsLock = 0x3A;
inline constexpr uint8_t kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F, kF6 = 0x40,
                         kF7 = 0x41, kF8 = 0x42, kF9 = 0x43, kF10 = 0x44;
inline constexpr uint8_t kNumLock = 0x45;
inline constexpr uint8_t kScrollLock = 0x46;
// The keypad.
inline constexpr uint8_t kPad7 = 0x47, kPad8 = 0x48, kPad9 = 0x49, kPadMinus = 0x4A;
inline constexpr uint8_t kPad4 = 0x4B, kPad5 = 0x4C, kPad6 = 0x4D, kPadPlus = 0x4E;
inline constexpr uint8_t kPad1 = 0x4F, kPad2 = 0x50, kPad3 = 0x51;
inline constexpr uint8_t kPad0 = 0x52, kPadPeriod = 0x53;
inline constexpr uint8_t kIntlBackslash = 0x56;  // the extra key of ISO keyboards
inline constexpr uint8_t kF11 = 0x57;
inline constexpr uint8_t kF12 = 0x58;

// The grey keys' codes, after kExtendedPrefix: those of the keys they stand in for.
inline constexpr uint8_t kPadEnter = kEnter;
inline constexpr uint8_t kRightCtrl = kLeftCtrl;
inline constexpr uint8_t kPadDivide = kSlash;
inline constexpr uint8_t kRightAlt = kLeftAlt;
inline constexpr uint8_t kHome = kPad7, kUp = kPad8, kPageUp = kPad9;
inline constexpr uint8_t kLeft = kPad4, kRight = kPad6;
inline constexpr uint8_t kEnd = kPad1, kDown = kPad2, kPageDown = kPad3;
inline constexpr uint8_t kInsert = kPad0, kDelete = kPadPeriod;
inline constexpr uint8_t kLeftWindows = 0x5B, kRightWindows = 0x5C, kMenu = 0x5D;

}  // namespace pc::scan_code
