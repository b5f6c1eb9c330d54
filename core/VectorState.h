#pragma once

// Clears the upper halves of the processor's vector registers, where it has them (AVX);
// elsewhere it does nothing.
//
// On processors with AVX-512, the C library's string routines (memchr, memcpy and the like)
// return without clearing them, and until they are cleared the SSE code the compiler makes of
// the rest of a line runs markedly slower on some of those processors: clearing them once a
// line took about a third off vemo-record's time a line on one. It costs a few cycles.
void clearVectorUpperHalves();
