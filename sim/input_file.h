// Reading the files boardsim is given: each is checked to be a file it can
// read whole, and none is read past what the board could hold, so a device
// or a huge file is refused instead of filling the host's memory.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

// False, with a reason naming path in error, for a missing, unreadable or
// non-file path, or one holding more than max_bytes.
bool read_input(const std::string& path, uint64_t max_bytes, std::vector<uint8_t>& bytes, std::string& error);
