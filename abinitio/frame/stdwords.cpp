// Standard-value words of the real-number conversion: six angles in degrees,
// then bond lengths in Angstrom.  The system holds them in single precision.
#include "abinitio/frame/stdwords.h"

namespace {
// Widening keeps the rounding of the float: sp(1.09f) is about 1.0900000334, not the double
// nearest to 1.09. A plain double literal in a row would therefore shift coordinates in the eighth
// decimal, except for values such as 60 or 1.25 that a float holds exactly.
constexpr double sp(float v) { return static_cast<double>(v); }
}  // namespace

// The extern declaration in the header gives this const array external linkage, so the include
// must stay. A new row needs a matching kNumStdWords: too many rows do not compile, while too few
// leave trailing rows with a null word. Nothing in a row tells its unit, so the angles must remain
// the first six. The bond symbol is part of the word: C3-C3 is 1.46, C3*C3 1.40 and C3=C3 1.34.
// Each pair is listed in one order, C4-C3 but not C3-C4.
const StdWord kStdWords[kNumStdWords] = {
    {"CIS", sp(0.0f)},       {"GAUCHE", sp(60.0f)},   {"PERP", sp(90.0f)},
    {"TETRA", sp(109.47122f)}, {"SKEW", sp(120.0f)},  {"TRANS", sp(180.0f)},
    {"H-H", sp(0.74f)},      {"C4-H", sp(1.09f)},     {"C3-H", sp(1.08f)},
    {"C2-H", sp(1.06f)},     {"N3-H", sp(1.01f)},     {"N2-H", sp(0.99f)},
    {"O2-H", sp(0.96f)},     {"F1-H", sp(0.92f)},     {"C4-C4", sp(1.54f)},
    {"C4-C3", sp(1.52f)},    {"C4-C2", sp(1.46f)},    {"C4-N3", sp(1.47f)},
    {"C4-N2", sp(1.47f)},    {"C4-O2", sp(1.43f)},    {"C4-F1", sp(1.36f)},
    {"C3-C3", sp(1.46f)},    {"C3-C2", sp(1.45f)},    {"C3-N3", sp(1.4f)},
    {"AMIDE", sp(1.32f)},    {"C3-N2", sp(1.4f)},     {"C3-O2", sp(1.36f)},
    {"C3-F1", sp(1.33f)},    {"C2-C2", sp(1.38f)},    {"C2-N3", sp(1.33f)},
    {"C2-N2", sp(1.33f)},    {"C2-O2", sp(1.36f)},    {"C2-F1", sp(1.3f)},
    {"N3-N3", sp(1.45f)},    {"N3-N2", sp(1.45f)},    {"N3-O2", sp(1.36f)},
    {"N3-F1", sp(1.36f)},    {"N2-N2", sp(1.45f)},    {"N2-O2", sp(1.41f)},
    {"N2-F1", sp(1.36f)},    {"O2-O2", sp(1.48f)},    {"O2-F1", sp(1.42f)},
    {"F1-F1", sp(1.42f)},    {"C3=C3", sp(1.34f)},    {"C3=C2", sp(1.31f)},
    {"C3=N2", sp(1.32f)},    {"C3=O1", sp(1.22f)},    {"C2=C2", sp(1.28f)},
    {"C2=N2", sp(1.32f)},    {"C2=O1", sp(1.16f)},    {"N3=O1", sp(1.24f)},
    {"N2=N2", sp(1.25f)},    {"N2=O1", sp(1.22f)},    {"O1=O1", sp(1.21f)},
    {"C2#C2", sp(1.2f)},     {"C2#N1", sp(1.16f)},    {"N1#N1", sp(1.1f)},
    {"C3*C3", sp(1.4f)},     {"C3*N2", sp(1.34f)},    {"N2*N2", sp(1.35f)},
    {"SI-H", sp(1.48f)},     {"SI-C", sp(1.85f)},     {"SI-N", sp(1.74f)},
    {"SI-O", sp(1.63f)},     {"SI-F", sp(1.56f)},     {"SI-SI", sp(2.32f)},
    {"SI-P", sp(2.23f)},     {"SI-S", sp(2.15f)},     {"SI-CL", sp(2.02f)},
    {"P-H", sp(1.44f)},      {"P-C", sp(1.84f)},      {"P-N", sp(1.71f)},
    {"P-O", sp(1.58f)},      {"P-F", sp(1.54f)},      {"P-P", sp(2.21f)},
    {"P-S", sp(2.1f)},       {"P-CL", sp(2.03f)},     {"S-H", sp(1.34f)},
    {"S-C", sp(1.82f)},      {"S-N", sp(1.67f)},      {"S-O", sp(1.54f)},
    {"S-F", sp(1.59f)},      {"S-S", sp(2.05f)},      {"S-CL", sp(2.0f)},
    {"CL-H", sp(1.27f)},     {"CL-C4", sp(1.77f)},    {"CL-C3", sp(1.71f)},
    {"CL-C2", sp(1.64f)},    {"CL-N3", sp(1.75f)},    {"CL-N2", sp(1.95f)},
    {"CL-O", sp(1.7f)},      {"CL-F", sp(1.63f)},     {"CL-CL", sp(1.99f)},
    {"P=C", sp(1.71f)},      {"P=N", sp(1.6f)},       {"P=O", sp(1.46f)},
    {"P=P", sp(2.05f)},      {"P=S", sp(1.86f)},      {"S=C", sp(1.71f)},
    {"S=N", sp(1.57f)},      {"S=O", sp(1.43f)},      {"S=S", sp(1.89f)},
    {"P#C", sp(1.54f)},      {"P#N", sp(1.49f)},      {"P#P", sp(1.89f)},
    {"RX", sp(1.0f)},
};
