// libFuzzer target: a whole conversion of each input (fuzz/fuzz_case.h), aborting on the first
// check that fails. Run on files instead of folders, it replays them.
#include "fuzz/fuzz_case.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string failure = RunFuzzCase(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "korvexa_fuzz: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
