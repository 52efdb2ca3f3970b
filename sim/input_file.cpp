// Bounded reads of boardsim's input files.
#include "input_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

constexpr size_t chunk = 1 << 20;

std::string too_large(const std::string& path, uint64_t max_bytes)
{
    return path + ": larger than the board's RAM (" + std::to_string(max_bytes) + " bytes; --ram sets it)";
}

// Reads until the end of the file or one byte past max_bytes, whichever comes first.
bool read_bounded(int fd, uint64_t max_bytes, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    for (;;) {
        const size_t have = bytes.size();
        const size_t want = size_t(std::min<uint64_t>(chunk, max_bytes + 1 - have));
        bytes.resize(have + want);
        const ssize_t n = read(fd, bytes.data() + have, want);
        if (n < 0 && errno == EINTR) {
            bytes.resize(have);
            continue;
        }
        if (n < 0)
            return false;
        bytes.resize(have + size_t(n));
        if (n == 0 || bytes.size() > max_bytes)
            return true;
    }
}

}   // namespace

bool read_input(const std::string& path, uint64_t max_bytes, std::vector<uint8_t>& bytes, std::string& error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": cannot be read (" + strerror(errno) + ")";
        return false;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (!ok)
        error = path + ": cannot be read (" + strerror(errno) + ")";
    else if (S_ISDIR(st.st_mode)) {
        ok = false;
        error = path + ": a directory, not a file";
    } else if (S_ISREG(st.st_mode) && uint64_t(st.st_size) > max_bytes) {
        ok = false;
        error = too_large(path, max_bytes);
    } else if (!read_bounded(fd, max_bytes, bytes)) {
        ok = false;
        error = path + ": cannot be read (" + strerror(errno) + ")";
    } else if (bytes.size() > max_bytes) {
        ok = false;
        error = too_large(path, max_bytes);
    }
    close(fd);
    return ok;
}
