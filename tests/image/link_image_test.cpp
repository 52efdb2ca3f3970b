// The image step every tool takes: a step that fails says which one by its
// exit status and leaves the outputs as they were.
#include <gtest/gtest.h>

#include "image_fixture.h"

using namespace image_test;

TEST(LinkImage, AFailedStepNamesItselfAndPlacesNoOutput)
{
    struct row {
        const char* what;
        const char* payload;   // in the scratch directory
        std::filesystem::path elfwrap;
        std::string more;   // arguments after the others': a loader, a cross prefix
        int status;
        const char* said;   // a part of the message
    } rows[] = {
        {"the payload cannot be read", "missing", elfwrap, "", 3, "missing: no such file"},
        {"the payload is a directory", ".", elfwrap, "", 3, ".: is a directory"},
        {"the loader cannot be read", "payload", elfwrap, " --loader missing.o", 3, "missing.o: no such file"},
        {"a cross tool is missing", "payload", elfwrap, " --cross /nowhere/x-", 3, "/nowhere/x-objcopy not found"},
        {"the wrapper fails", "payload", "/bin/false", "", 6, "loader.elf: cannot wrap the image"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        scratch_dir dir;
        write_file(dir.path() / "payload", bytes(100, 0x5d));
        const char* const outputs[] = {"loader-linked.elf", "loader.bin", "loader.elf"};
        for (const char* name : outputs)
            write_file(dir.path() / name, bytes{'o', 'l', 'd'});
        const std::string cmd =
            link_image_command(dir.path() / r.payload, dir.path() / outputs[0],
                               " --bin " + quote(dir.path() / outputs[1]) + " --elf " + quote(dir.path() / outputs[2]) +
                                   " --elfwrap " + quote(r.elfwrap) + r.more + " 2>&1");
        std::string said;
        EXPECT_EQ(run(cmd, &said), r.status);
        EXPECT_NE(said.find("link-image: "), std::string::npos) << said;
        EXPECT_NE(said.find(r.said), std::string::npos) << said;
        for (const char* name : outputs)
            EXPECT_EQ(read_file(dir.path() / name), (bytes{'o', 'l', 'd'})) << name;
    }
}
