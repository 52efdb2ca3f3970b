// What the tests that drive the project's programs share: scratch
// directories, files, shell commands, a run's report, a linked image's
// symbols.
#pragma once
#include <stdint.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sim/hex.h"

namespace support {

using bytes = std::vector<uint8_t>;

// A fresh directory under the system's temporary one, removed with the
// object. Its name holds a blank, as a user's path may.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A path as one word of a shell command, whatever it holds.
std::string quote(const std::filesystem::path& p);

// Runs a shell command; returns its exit status (-1 if it did not exit), its
// standard output in *out.
int run(const std::string& command, std::string* out = nullptr);

void write_file(const std::filesystem::path& p, const bytes& data);
bytes read_file(const std::filesystem::path& p);   // throws if it cannot
// A file a run may not have written, as text: empty if there is none.
std::string read_text(const std::filesystem::path& p);

// 0x and eight hexadecimal digits, as the simulator writes a word and the
// tools take addresses.
using ::hex;

// The name=value lines of a report.
std::map<std::string, std::string> parse_report(const std::string& text);

// The named symbols of an ELF file and their values (a global one where a
// local one has its name too); throws if the file is no ELF file.
std::map<std::string, uint32_t> symbols(const std::filesystem::path& elf);

}   // namespace support
