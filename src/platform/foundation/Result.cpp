/*
 * Stops the process, after flushing a message naming the failure, when a failed result's value is
 * read.
 */
#include "platform/foundation/Result.h"

#include <cstdio>
#include <cstdlib>

namespace kw {

void valueOfFailedResult(const std::string& error)
{
    std::fprintf(stderr, "kitewing: the value of a failed result was read (the failure: %s)\n", error.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace kw
