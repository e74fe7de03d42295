// The fuzzer's findings and its seeds, replayed as whole conversions with the fuzzer's checks.
#include "fuzz/fuzz_case.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <set>
#include <string>

TEST(FuzzRegressions, findings_and_seeds_replay) {
    for (const char* folder : {"fuzz/regressions", "fuzz/seeds"}) {
        const std::string path = std::string(KORVEXA_SOURCE_DIR) + "/" + folder;
        std::set<std::string> names;
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') names.insert(e->d_name);
            closedir(d);
        }
        for (const std::string& name : names) {
            SCOPED_TRACE(std::string(folder) + "/" + name);
            const std::string bytes = ReadBytes(path + "/" + name);
            EXPECT_EQ(RunFuzzCase(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                      "");
        }
    }
}
