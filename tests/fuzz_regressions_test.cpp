// The fuzzer's findings and its seeds, replayed as whole conversions with the fuzzer's checks.
// The seeds must be there: a replay of nothing would pass whatever the program does. The
// findings' folder is made by the first finding kept, so it may be absent.
#include "fuzz/fuzz_case.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <set>
#include <string>

namespace {

// Replays every case of the folder; answers how many, or -1 when the folder cannot be read.
long Replay(const char* folder) {
    const std::string path = std::string(KORVEXA_SOURCE_DIR) + "/" + folder;
    DIR* d = opendir(path.c_str());
    if (!d) return -1;
    std::set<std::string> names;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.insert(e->d_name);
    closedir(d);
    for (const std::string& name : names) {
        SCOPED_TRACE(std::string(folder) + "/" + name);
        const std::string bytes = ReadBytes(path + "/" + name);
        EXPECT_EQ(RunFuzzCase(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "");
    }
    return long(names.size());
}

} // namespace

TEST(FuzzRegressions, findings_and_seeds_replay) {
    EXPECT_GT(Replay("fuzz/seeds"), 0) << "fuzz/seeds holds no case";
    const long findings = Replay("fuzz/regressions");
    EXPECT_TRUE(findings == -1 || findings > 0) << "fuzz/regressions is there but empty";
}
