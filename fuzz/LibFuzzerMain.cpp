// The libFuzzer entry of one target, chosen by ORVEX_FUZZ_TARGET.
#include "FuzzTargets.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto* target = FuzzTargets::find(ORVEX_FUZZ_TARGET);

    if (target == nullptr)
        std::abort();

    target->run(data, size);
    return 0;
}
