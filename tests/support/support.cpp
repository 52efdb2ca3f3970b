#include "support.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "sim/elf_file.h"

namespace support {

scratch_dir::scratch_dir()
{
    std::string templ = (std::filesystem::temp_directory_path() / "loader test-XXXXXX").string();
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed on " + templ);
    path_ = templ;
}

scratch_dir::~scratch_dir() { std::filesystem::remove_all(path_); }

std::string quote(const std::filesystem::path& p)
{
    std::string word = "'";
    for (char c : p.string())
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

int run(const std::string& command, std::string* out)
{
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        throw std::runtime_error("cannot run " + command);
    std::string text;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        text.append(buf, n);
    const int status = pclose(p);
    if (out)
        *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void write_file(const std::filesystem::path& p, const bytes& data)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), data.size());
    f.close();   // a write may fail only when the last of it is flushed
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

std::string read_text(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::map<std::string, std::string> parse_report(const std::string& text)
{
    std::map<std::string, std::string> report;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (auto eq = line.find('='); eq != std::string::npos)
            report[line.substr(0, eq)] = line.substr(eq + 1);
    return report;
}

std::map<std::string, uint32_t> symbols(const std::filesystem::path& elf)
{
    constexpr uint64_t largest_image = 64u << 20;
    elf_file file;
    std::string error;
    if (!read_elf(elf.string(), largest_image, file, error))
        throw std::runtime_error(error);
    std::map<std::string, uint32_t> syms;
    for (const elf_symbol& s : file.symbols)
        if (!s.name.empty())
            if (const elf_symbol* chosen = find_symbol(file, s.name))
                syms[s.name] = chosen->value;
    return syms;
}

}   // namespace support
