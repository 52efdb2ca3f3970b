// Loading the image like the boot monitor: an ELF file's loadable segments at
// their addresses or a flat file at a given one, checked against the linked
// image its symbols come from; then --fill's bytes.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "elf_file.h"
#include "loader_layout.h"
#include "machine.h"
#include "options.h"

// A piece of the image as placed in RAM.
struct placed {
    uint32_t addr, len;
};

struct loaded_image {
    std::vector<placed> pieces;
    uint32_t entry = 0;
    std::string path;
};

// fail()s for anything that cannot be run as asked.
loaded_image load_image(machine& m, const options& o, const elf_file& linked, const loader_layout& l);
// --fill's bytes set, --dump's ranges checked: both inside RAM.
void prepare_memory(machine& m, const options& o);
