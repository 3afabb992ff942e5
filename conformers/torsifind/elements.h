// Element symbols of the job input labels.
#pragma once

namespace ov::torsifind {

constexpr int kMaxAtomicNumber = 103;

// The symbol of an atomic number 0 ("*", a dummy atom) to 103; null outside.
const char* elementSymbol(int atomicNumber);

}  // namespace ov::torsifind
