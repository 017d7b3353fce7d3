#pragma once
// The software interrupts a program calls and their function numbers: the video BIOS, DOS, the
// mouse driver and the resident music player.
#include <cstdint>

namespace pc::video_bios {
inline constexpr uint8_t kVector = 0x10;
inline constexpr uint8_t kSetMode = 0x00;      // AH; AL the mode
inline constexpr uint8_t kSetCursor = 0x02;    // DH row, DL column
inline constexpr uint8_t kReadCursor = 0x03;   // DH row, DL column; CH, CL its first, last line
inline constexpr uint8_t kTeletype = 0x0E;     // AL the character
inline constexpr uint8_t kReadMode = 0x0F;     // AL mode, AH columns, BH page
inline constexpr uint8_t kModeText = 0x03;     // 80x25 text
inline constexpr uint8_t kMode640x350 = 0x10;  // 16 colours
inline constexpr uint8_t kMode320x200 = 0x13;  // 256 colours
}  // namespace pc::video_bios

namespace pc::dos_call {
inline constexpr uint8_t kVector = 0x21;
inline constexpr uint8_t kIdleVector = 0x28;  // the idle call of a program waiting for input
// Functions, in AH.
inline constexpr uint8_t kOpen = 0x3D;  // AL access mode, DS:DX name
inline constexpr uint8_t kClose = 0x3E;
inline constexpr uint8_t kRead = 0x3F;
inline constexpr uint8_t kWrite = 0x40;
inline constexpr uint8_t kSeek = 0x42;      // AL origin
inline constexpr uint8_t kAllocate = 0x48;  // BX paragraphs
inline constexpr uint8_t kFree = 0x49;
inline constexpr uint8_t kExit = 0x4C;              // AL exit code
inline constexpr uint8_t kCountry = 0x65;           // AL subfunction
inline constexpr uint8_t kCapitaliseString = 0x21;  // of kCountry: DS:DX, CX bytes
inline constexpr uint8_t kReadOnly = 0x00;          // kOpen's access mode
inline constexpr uint8_t kFromStart = 0x00;         // kSeek's origin
inline constexpr uint16_t kStandardOutput = 1;
}  // namespace pc::dos_call

namespace pc::mouse_call {
inline constexpr uint8_t kVector = 0x33;
// Functions, in AX.
inline constexpr uint16_t kReset = 0x00;  // AX FFFFh when a driver is there
inline constexpr uint16_t kShowCursor = 0x01;
inline constexpr uint16_t kHideCursor = 0x02;
inline constexpr uint16_t kReadState = 0x03;                        // BX buttons, CX x, DX y
inline constexpr uint16_t kHorizontalRange = 0x07;                  // CX..DX
inline constexpr uint16_t kVerticalRange = 0x08;                    // CX..DX
inline constexpr uint16_t kLeftButton = 0x01, kRightButton = 0x02;  // bits of BX
}  // namespace pc::mouse_call

namespace pc::music_call {
inline constexpr uint8_t kVector = 0x66;
// Functions, in AH.
inline constexpr uint8_t kInit = 0x00;  // DS:SI the 12-byte configuration record
inline constexpr uint8_t kPlay = 0x01;  // DS:DX the module's name, length first
inline constexpr uint8_t kStop = 0x02;
}  // namespace pc::music_call
