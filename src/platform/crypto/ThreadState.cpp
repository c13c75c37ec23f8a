/*
 * Wraps OpenSSL's per-thread cleanup call, OPENSSL_thread_stop.
 */
#include "platform/crypto/ThreadState.h"

#include <openssl/crypto.h>

namespace kw {

void releaseThreadCryptoState()
{
    OPENSSL_thread_stop();
}

} // namespace kw
