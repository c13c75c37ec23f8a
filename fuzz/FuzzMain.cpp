// One libFuzzer executable per target; KW_FUZZ_TARGET names the target at build time.
#include "FuzzTargets.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kw::fuzz::silenceLog();
    if (!kw::fuzz::targetNamed(KW_FUZZ_TARGET))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static const auto target = kw::fuzz::targetNamed(KW_FUZZ_TARGET);
    target({ data, size });
    return 0;
}
