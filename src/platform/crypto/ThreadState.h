#pragma once

namespace kw {

// Frees what the crypto library keeps for the calling thread (its error queue and the like).
// OpenSSL does it itself when a thread ends, but a short-lived worker that hands its result over
// and ends while the process exits may not get that far: calling this before the hand-over
// leaves nothing of the thread's behind.
void releaseThreadCryptoState();

} // namespace kw
