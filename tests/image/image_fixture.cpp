#include "image_fixture.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace image_test {

scratch_dir::scratch_dir()
{
    std::string templ = (std::filesystem::temp_directory_path() / "loader-test-XXXXXX").string();
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    path = templ;
}

scratch_dir::~scratch_dir() { std::filesystem::remove_all(path); }

int run(const std::string& command, std::string* out)
{
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        throw std::runtime_error("cannot run " + command);
    std::string text;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        text.append(buf, n);
    int status = pclose(p);
    if (out)
        *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void write_file(const std::filesystem::path& p, const bytes& data)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), data.size());
    if (!f)
        throw std::runtime_error("cannot write " + p.string());
}

bytes read_file(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    if (!f)
        throw std::runtime_error("cannot read " + p.string());
    return bytes(std::istreambuf_iterator<char>(f), {});
}

void link_image(const std::filesystem::path& payload, const std::filesystem::path& elf)
{
    std::string cmd = std::string(SOURCE_DIR "/image/link-image --cross " CROSS_COMPILE
                                  " --loader " TARGET_BUILD_DIR "/loader.o --payload ") +
                      payload.string() + " --out " + elf.string();
    if (run(cmd) != 0)
        throw std::runtime_error("link failed: " + cmd);
}

std::map<std::string, uint32_t> symbols(const std::filesystem::path& elf)
{
    std::string text;
    if (run(std::string(CROSS_COMPILE "nm --defined-only ") + elf.string(), &text) != 0)
        throw std::runtime_error("nm failed on " + elf.string());
    std::map<std::string, uint32_t> syms;
    std::istringstream lines(text);
    std::string value, type, name;
    while (lines >> value >> type >> name)
        syms[name] = static_cast<uint32_t>(std::stoull(value, nullptr, 16));
    return syms;
}

} // namespace image_test
