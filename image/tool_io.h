// What the image tools share: reading a whole input file (bounded), writing an output
// file that is never left half-written, and reading a number from the
// command line. Every failure is a message on stderr and false.
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "hw/mips32.h"

namespace tool_io {

inline bool fail(const char* tool, const std::string& what)
{
    fprintf(stderr, "%s: %s\n", tool, what.c_str());
    return false;
}

// No kernel or image for these boards is larger than the memory kseg0
// reaches; a larger input is refused before it is read, or, from a pipe or a
// device (/dev/zero), once one byte more has come.
constexpr uint64_t max_input = KSEG1 - KSEG0;

inline bool read_file(const char* tool, const char* path, std::vector<uint8_t>& data)
{
    const std::string too_large =
        std::string(path) + ": too large: more than the " + std::to_string(max_input) + " bytes kseg0 reaches";
    FILE* f = fopen(path, "rb");
    if (!f)
        return fail(tool, std::string(path) + ": cannot open: " + strerror(errno));
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > max_input) {
        fclose(f);
        return fail(tool, too_large);
    }
    data.clear();
    uint8_t buf[65536];
    size_t n;
    while (data.size() <= max_input && (n = fread(buf, 1, sizeof buf, f)) > 0)
        data.insert(data.end(), buf, buf + n);
    const bool bad = ferror(f);
    const int err = errno;
    fclose(f);
    if (bad)
        return fail(tool, std::string(path) + ": cannot read: " + strerror(err));
    if (data.size() > max_input)
        return fail(tool, too_large);
    return true;
}

// Writes the pieces in order; on any failure the file is removed again. A
// name that is not a file of its own, a device (/dev/full), a FIFO or a link
// (/dev/stdout), is not the tool's to remove.
inline bool write_file(const char* tool, const char* path,
                       std::initializer_list<std::pair<const uint8_t*, size_t>> pieces)
{
    FILE* f = fopen(path, "wb");
    if (!f)
        return fail(tool, std::string(path) + ": cannot create: " + strerror(errno));
    struct stat st;
    const bool regular = lstat(path, &st) == 0 && S_ISREG(st.st_mode);
    bool ok = true;
    for (auto [p, n] : pieces)
        ok = ok && fwrite(p, 1, n, f) == n;
    ok = (fclose(f) == 0) && ok;
    if (!ok) {
        const int err = errno;
        if (regular)
            remove(path);
        return fail(tool, std::string(path) + ": cannot write: " + strerror(err));
    }
    return true;
}

// A decimal number, or a hexadecimal one after 0x, and nothing else.
inline bool parse_number(const char* text, uint64_t max, uint64_t& value)
{
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* p = hex ? text + 2 : text;
    const unsigned base = hex ? 16 : 10;
    if (*p == '\0')
        return false;
    uint64_t v = 0;
    for (; *p; ++p) {
        unsigned digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (hex && *p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        else if (hex && *p >= 'A' && *p <= 'F')
            digit = *p - 'A' + 10;
        else
            return false;
        if (digit > max || v > (max - digit) / base)
            return false;
        v = v * base + digit;
    }
    value = v;
    return true;
}

}   // namespace tool_io
