// The payload reader: the header in front of the raw LZMA data.
#pragma once
#include <stdint.h>

constexpr int32_t payload_header_size = 13;

// What payload_read_header returns, not being a byte, when fewer than
// payload_header_size bytes remain.
constexpr uint32_t no_header = 0x100;

// Takes the byte at payload_cursor.
uint32_t payload_read_byte();

// Reads the header at payload_cursor: stores the low half of the size field
// in kernel_size and returns the properties byte, leaving the cursor on the
// raw LZMA data. Returns no_header, reading nothing, from a payload too short.
uint32_t payload_read_header();
