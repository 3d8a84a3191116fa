// Interrupt vectors and a plain block copy: read and write entries of the
// vector table (interrupt 23h is the Ctrl-Break handler) and copy bytes.
#pragma once

#include <cstdint>

#include "platform/runtime/interrupts.h"

using InterruptHandler = platform::InterruptHandler;

void SetVector(std::uint8_t intNo, InterruptHandler handler);
InterruptHandler GetVector(std::uint8_t intNo);
// Copies count bytes from src to dst in ascending order (an odd byte first,
// then 16-bit words). The regions must not overlap with dst above src.
void MoveBytes(const void* src, void* dst, std::uint16_t count);
