// Vibrational modes of a molecule: the frequency as its text (a leading '-'
// for an imaginary one), the symmetry label, and the displacement of every
// atom.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ov::davizo {

struct CVector {
  double x = 0, y = 0, z = 0;
};

class CMode {
 public:
  CMode() = default;
  CMode(std::string frequency, std::string label) : m_frequency(std::move(frequency)), m_label(std::move(label)) {}
  const std::string& GetFrequency() const { return m_frequency; }
  const std::string& GetLabel() const { return m_label; }
  std::vector<CVector>& GetVectors() { return m_vectors; }
  const std::vector<CVector>& GetVectors() const { return m_vectors; }
  void AddVector(const CVector& v) { m_vectors.push_back(v); }

 private:
  std::string m_frequency;
  std::string m_label;
  std::vector<CVector> m_vectors;
};

}  // namespace ov::davizo
