#include "outside/raroz/raroz.h"

#include <openbabel/atom.h>
#include <openbabel/bond.h>
#include <openbabel/forcefield.h>
#include <openbabel/mol.h>
#include <openbabel/obiter.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace orvane::raroz {
namespace {

OutputCallback g_output = nullptr;

void say(const std::string& text) {
  if (g_output != nullptr) g_output(text.c_str());
}

struct Atom {
  int z = 0;
  double xyz[3] = {0, 0, 0};
  bool frozen = false;
  bool set = false;
};
struct Bond {
  int a, b, order;
};
struct Torsion {
  int a, b, c, d;
  double degrees;
};

}  // namespace

struct MmMolecule {
  std::vector<Atom> atoms;  // index 0 unused: callers count from 1
  std::vector<Bond> bonds;
  std::vector<Torsion> cons;
  std::string baseKeys;  // those of createMmMolecule
  std::string field = "MMFF94";
  // Keywords hold for the next minimisation only (see resetKeys).
  bool opt = false, freq = false, constrain = false, partial = false;
  int thaw = 0;  // constraints held for a first minimisation only: -1 all, else the last n
  int maxCycles = 1000;
  int printLevel = 1;
  double energy = 0;
  std::vector<double> coords, hessian;
  double maxGrad = 0;
  int steps = 0;  // of the last minimisation
};

namespace {

std::vector<std::string> words(const char* text) {
  std::vector<std::string> out;
  std::istringstream in(text != nullptr ? text : "");
  for (std::string w; in >> w;) {
    std::transform(w.begin(), w.end(), w.begin(), [](unsigned char c) { return std::toupper(c); });
    out.push_back(w);
  }
  return out;
}

// Reads the keywords into m; returns 0, or 1 for a force field we lack or a bad number.
int applyKeys(MmMolecule* m, const char* text) {
  for (const std::string& w : words(text)) {
    auto value = [&](const char* prefix, int* out) {
      const std::string p = prefix;
      if (w.rfind(p, 0) != 0) return false;
      char* end = nullptr;
      const long v = std::strtol(w.c_str() + p.size(), &end, 10);
      if (end == w.c_str() + p.size() || *end != '\0' || v < 0 || v > 1000000) return false;
      *out = static_cast<int>(v);
      return true;
    };
    int n = 0;
    if (w == "OPT" || w == "SOPT") m->opt = true;
    else if (w == "FREQ") m->freq = true;
    else if (w == "CONSTRAIN") m->constrain = true;
    else if (w == "PARTIAL") m->partial = true;
    else if (w == "THAW") m->thaw = -1;
    else if (value("THAW=", &n)) m->thaw = n;
    else if (w == "MMFF" || w == "MMFF94") m->field = "MMFF94";
    else if (w == "MMFF94S") m->field = "MMFF94s";
    else if (w == "SYBYL" || w == "CHARMM") {
      char buf[96];
      std::snprintf(buf, sizeof buf, "  Force field %s is not available in this build\n", w.c_str());
      say(buf);
      return 1;
    } else if (value("OPTCYCLE=", &n)) m->maxCycles = std::min(m->maxCycles, n);  // each one a cap
    else if (value("PRINTLEV=", &n)) m->printLevel = n;
    else if (w.rfind("OPTCYCLE=", 0) == 0 || w.rfind("PRINTLEV=", 0) == 0 || w.rfind("THAW=", 0) == 0) {
      say("  Bad keyword value " + w + "\n");
      return 1;
    }
    // INITIALE= and every other word is accepted without effect.
  }
  return 0;
}

// A minimisation consumes the keywords given since the previous one: the
// molecule goes back to those it was created with.
void resetKeys(MmMolecule* m) {
  m->field = "MMFF94";
  m->opt = m->freq = m->constrain = m->partial = false;
  m->thaw = 0;
  m->maxCycles = 1000;
  m->printLevel = 1;
  applyKeys(m, m->baseKeys.c_str());
}

// Torsion angle a-b-c-d (radians, -pi..pi) of the coordinates x (0-based
// atoms) and, when g is given, its derivatives added to g scaled by `scale`.
double torsionAngle(const std::vector<double>& x, const Torsion& t, std::vector<double>* g, double scale) {
  const int at[4] = {t.a - 1, t.b - 1, t.c - 1, t.d - 1};
  double b1[3], b2[3], b3[3];
  for (int k = 0; k < 3; ++k) {
    b1[k] = x[3 * at[1] + k] - x[3 * at[0] + k];
    b2[k] = x[3 * at[2] + k] - x[3 * at[1] + k];
    b3[k] = x[3 * at[3] + k] - x[3 * at[2] + k];
  }
  auto cross = [](const double* p, const double* q, double* o) {
    o[0] = p[1] * q[2] - p[2] * q[1];
    o[1] = p[2] * q[0] - p[0] * q[2];
    o[2] = p[0] * q[1] - p[1] * q[0];
  };
  auto dot = [](const double* p, const double* q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
  double mv[3], nv[3];
  cross(b1, b2, mv);
  cross(b2, b3, nv);
  const double lb2 = std::sqrt(dot(b2, b2));
  const double phi = std::atan2(lb2 * dot(b1, nv), dot(mv, nv));
  const double mm = dot(mv, mv), nn = dot(nv, nv);
  if (g == nullptr || mm < 1e-12 || nn < 1e-12 || lb2 < 1e-9) return phi;
  // Derivatives of a torsion (Blondel and Karplus, J. Comput. Chem. 17, 1132).
  const double f = dot(b1, b2) / (lb2 * lb2), h = dot(b3, b2) / (lb2 * lb2);
  for (int k = 0; k < 3; ++k) {
    const double da = -lb2 / mm * mv[k], dd = lb2 / nn * nv[k];
    (*g)[3 * at[0] + k] += scale * da;
    (*g)[3 * at[1] + k] += scale * (h * dd - (1 + f) * da);
    (*g)[3 * at[2] + k] += scale * (f * da - (1 + h) * dd);
    (*g)[3 * at[3] + k] += scale * dd;
  }
  return phi;
}

// Stiffness of a held torsion, kcal/(mol rad^2): an MMFF94 torque of a few
// kcal/(mol rad) moves it by well under 0.1 degree.
constexpr double kHoldForce = 1000.0;

// Energy and gradient (dE/dx, kcal/(mol Angstrom)) over Open Babel's force
// field, plus a stiff harmonic term for each held torsion.
class Surface {
 public:
  explicit Surface(MmMolecule* m) : m_(m) {}

  bool setup() {
    omp_set_num_threads(1);  // see CMakeLists.txt
    mol_.BeginModify();
    for (std::size_t i = 1; i < m_->atoms.size(); ++i) {
      OBAtomPtr a = mol_.NewAtom();
      a->SetAtomicNum(m_->atoms[i].z);
      a->SetVector(m_->atoms[i].xyz[0], m_->atoms[i].xyz[1], m_->atoms[i].xyz[2]);
    }
    for (const Bond& b : m_->bonds) {
      if (!mol_.AddBond(b.a, b.b, b.order == 5 ? 1 : b.order)) return false;
      if (b.order == 5) mol_.GetBond(mol_.NumBonds() - 1)->SetAromatic();
    }
    mol_.EndModify();
    if (!m_->bonds.empty()) mol_.SetHydrogensAdded();
    ff_ = OpenBabel::OBForceField::FindForceField(m_->field);
    if (ff_ == nullptr) return false;
    ff_->SetLogLevel(OBFF_LOGLVL_NONE);
    return ff_->Setup(mol_);
  }

  // The torsions held by the following evaluations.
  void hold(std::vector<Torsion> held) { held_ = std::move(held); }
  // The force-field energy of the last evaluation, without the holding terms.
  double fieldEnergy() const { return fieldEnergy_; }

  double eval(const std::vector<double>& x, std::vector<double>* g) {
    for (unsigned i = 0; i < mol_.NumAtoms(); ++i)
      mol_.GetAtom(i + 1)->SetVector(x[3 * i], x[3 * i + 1], x[3 * i + 2]);
    ff_->SetCoordinates(mol_);
    const double e = ff_->Energy(g != nullptr);
    if (g != nullptr) {
      g->resize(x.size());
      // Open Babel stores the force, the negative gradient.
      for (unsigned i = 0; i < mol_.NumAtoms(); ++i) {
        const OpenBabel::vector3 f = ff_->GetGradient(mol_.GetAtom(i + 1));
        (*g)[3 * i] = -f.x();
        (*g)[3 * i + 1] = -f.y();
        (*g)[3 * i + 2] = -f.z();
      }
    }
    fieldEnergy_ = e;
    double total = e;
    for (const Torsion& t : held_) {
      double d = torsionAngle(x, t, nullptr, 0) - t.degrees * M_PI / 180.0;
      d = std::remainder(d, 2 * M_PI);
      total += kHoldForce * d * d;
      if (g != nullptr) torsionAngle(x, t, g, 2 * kHoldForce * d);
    }
    return total;
  }

 private:
  using OBAtomPtr = OpenBabel::OBAtom*;
  MmMolecule* m_;
  OpenBabel::OBMol mol_;
  OpenBabel::OBForceField* ff_ = nullptr;
  std::vector<Torsion> held_;
  double fieldEnergy_ = 0;
};

double maxAbs(const std::vector<double>& v, const std::vector<char>& mask) {
  double r = 0;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (mask[i]) r = std::max(r, std::fabs(v[i]));
  return r;
}

// Central differences of the analytic gradient.
void hessianAt(Surface& s, const std::vector<double>& x0, std::vector<double>& hess) {
  const std::size_t n = x0.size();
  const double d = 1e-4;
  hess.assign(n * n, 0.0);
  std::vector<double> x = x0, gp, gm;
  for (std::size_t j = 0; j < n; ++j) {
    x[j] = x0[j] + d;
    s.eval(x, &gp);
    x[j] = x0[j] - d;
    s.eval(x, &gm);
    x[j] = x0[j];
    for (std::size_t i = 0; i < n; ++i) hess[i * n + j] = (gp[i] - gm[i]) / (2 * d);
  }
}

// Eigenvalues and eigenvectors (columns of v) of the symmetric n x n matrix
// a, by cyclic Jacobi rotations; a is destroyed.
void jacobiEigen(std::vector<double>& a, std::size_t n, std::vector<double>& values, std::vector<double>& v) {
  v.assign(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) v[i * n + i] = 1.0;
  for (int sweep = 0; sweep < 60; ++sweep) {
    double off = 0, diag = 0;
    for (std::size_t p = 0; p < n; ++p) {
      diag += a[p * n + p] * a[p * n + p];
      for (std::size_t q = p + 1; q < n; ++q) off += a[p * n + q] * a[p * n + q];
    }
    if (off <= 1e-24 * diag || off == 0) break;
    for (std::size_t p = 0; p < n; ++p)
      for (std::size_t q = p + 1; q < n; ++q) {
        const double apq = a[p * n + q];
        if (std::fabs(apq) < 1e-300) continue;
        const double theta = (a[q * n + q] - a[p * n + p]) / (2 * apq);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), sn = t * c;
        for (std::size_t k = 0; k < n; ++k) {
          const double akp = a[k * n + p], akq = a[k * n + q];
          a[k * n + p] = c * akp - sn * akq;
          a[k * n + q] = sn * akp + c * akq;
        }
        for (std::size_t k = 0; k < n; ++k) {
          const double apk = a[p * n + k], aqk = a[q * n + k];
          a[p * n + k] = c * apk - sn * aqk;
          a[q * n + k] = sn * apk + c * aqk;
          const double vkp = v[k * n + p], vkq = v[k * n + q];
          v[k * n + p] = c * vkp - sn * vkq;
          v[k * n + q] = sn * vkp + c * vkq;
        }
      }
  }
  values.resize(n);
  for (std::size_t i = 0; i < n; ++i) values[i] = a[i * n + i];
}

// The starting inverse Hessian: the finite-difference Hessian at x with each
// eigenvalue taken by magnitude and at least 1 kcal/(mol A^2) (the
// translations and rotations have none), frozen coordinates left out.
void startingInverse(Surface& s, const std::vector<double>& x, const std::vector<char>& mask, std::vector<double>& inv) {
  const std::size_t n = x.size();
  std::vector<double> hess, values, v;
  hessianAt(s, x, hess);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      if (!mask[i] || !mask[j]) hess[i * n + j] = i == j ? 1.0 : 0.0;
      else if (j > i) hess[i * n + j] = hess[j * n + i] = 0.5 * (hess[i * n + j] + hess[j * n + i]);
    }
  jacobiEigen(hess, n, values, v);
  inv.assign(n * n, 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    const double w = 1.0 / std::max(std::fabs(values[k]), 1.0);
    for (std::size_t i = 0; i < n; ++i) {
      const double vik = v[i * n + k] * w;
      if (vik == 0) continue;
      for (std::size_t j = 0; j < n; ++j) inv[i * n + j] += vik * v[j * n + k];
    }
  }
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      if (!mask[i] || !mask[j]) inv[i * n + j] = 0.0;
}

// Quasi-Newton (BFGS on the inverse Hessian, started from the
// finite-difference one) with a trust radius on the step
// and a halving line search, so the energy never rises. Frozen coordinates
// are masked out of the gradient and never move.
int minimise(MmMolecule* m, Surface& s, std::vector<double>& x) {
  const std::size_t n = x.size();
  std::vector<char> mask(n, 1);
  if (m->partial)
    for (std::size_t i = 1; i < m->atoms.size(); ++i)
      if (m->atoms[i].frozen) mask[3 * (i - 1)] = mask[3 * (i - 1) + 1] = mask[3 * (i - 1) + 2] = 0;
  auto masked = [&](std::vector<double>& g) {
    for (std::size_t i = 0; i < n; ++i)
      if (!mask[i]) g[i] = 0;
  };
  std::vector<double> g, gNew, xNew(n), p(n), sv(n), yv(n), hy(n);
  double e = s.eval(x, &g);
  double eField = s.fieldEnergy();
  masked(g);
  std::vector<double> h(n * n, 0.0);
  auto resetH = [&] {
    std::fill(h.begin(), h.end(), 0.0);
    for (std::size_t i = 0; i < n; ++i) h[i * n + i] = mask[i] ? 1.0 / 500.0 : 0.0;
  };
  startingInverse(s, x, mask, h);
  double trust = 0.3;
  const double tol = 1e-4;
  for (int step = 0;; ++step) {
    m->steps = step;
    m->maxGrad = maxAbs(g, mask);
    if (m->maxGrad < tol) {
      m->energy = eField;
      return kMinimumFound;
    }
    if (step >= m->maxCycles) {
      m->energy = eField;
      return kOutOfSteps;
    }
    for (std::size_t i = 0; i < n; ++i) {
      double sum = 0;
      for (std::size_t j = 0; j < n; ++j) sum -= h[i * n + j] * g[j];
      p[i] = sum;
    }
    double slope = 0, len = 0;
    for (std::size_t i = 0; i < n; ++i) slope += p[i] * g[i], len += p[i] * p[i];
    if (slope >= 0) {  // lost descent: start the curvature again
      resetH();
      --step;
      continue;
    }
    len = std::sqrt(len);
    double scale = len > trust ? trust / len : 1.0;
    double eNew = 0;
    bool accepted = false;
    for (int tries = 0; tries < 40; ++tries) {
      for (std::size_t i = 0; i < n; ++i) xNew[i] = x[i] + scale * p[i];
      eNew = s.eval(xNew, &gNew);
      if (eNew <= e + 1e-4 * scale * slope) {
        accepted = true;
        break;
      }
      scale *= 0.5;
    }
    if (!accepted) {  // no lower point along the step: the point is as low as we can reach
      m->energy = eField;
      return maxAbs(g, mask) < 10 * tol ? kMinimumFound : kOutOfSteps;
    }
    masked(gNew);
    double sy = 0;
    for (std::size_t i = 0; i < n; ++i) {
      sv[i] = xNew[i] - x[i];
      yv[i] = gNew[i] - g[i];
      sy += sv[i] * yv[i];
    }
    trust = scale == 1.0 || len * scale >= trust * 0.99 ? std::min(trust * 1.5, 0.5) : trust;
    if (sy > 1e-12) {
      double yhy = 0;
      for (std::size_t i = 0; i < n; ++i) {
        double sum = 0;
        for (std::size_t j = 0; j < n; ++j) sum += h[i * n + j] * yv[j];
        hy[i] = sum;
        yhy += yv[i] * sum;
      }
      const double r = 1.0 / sy;
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
          h[i * n + j] += (1 + yhy * r) * r * sv[i] * sv[j] - r * (hy[i] * sv[j] + sv[i] * hy[j]);
    }
    x = xNew;
    g = gNew;
    e = eNew;
    eField = s.fieldEnergy();
  }
}

}  // namespace

MmMolecule* createMmMolecule(int atomSlots, int bondSlots, const char* keys, int* error) {
  if (atomSlots < 1 || bondSlots < 0) {
    if (error != nullptr) *error = 1;
    return nullptr;
  }
  auto* m = new MmMolecule;
  m->atoms.resize(static_cast<std::size_t>(atomSlots));
  m->baseKeys = keys != nullptr ? keys : "";
  const int rc = applyKeys(m, keys);
  if (error != nullptr) *error = rc;
  return m;
}

void setMmAtom(MmMolecule* m, int atom, int atomicNumber, const char*, int, const double* xyz,
               int frozen) {
  if (m == nullptr || atom < 1) return;
  if (static_cast<std::size_t>(atom) >= m->atoms.size()) m->atoms.resize(atom + 1);
  Atom& a = m->atoms[atom];
  a.z = atomicNumber;
  if (xyz != nullptr) std::copy(xyz, xyz + 3, a.xyz);
  a.frozen = frozen != 0;
  a.set = true;
}

void setMmBond(MmMolecule* m, int first, int second, int order) {
  if (m != nullptr) m->bonds.push_back({first, second, order});
}

void resetMmCons(MmMolecule* m, int) {
  if (m != nullptr) m->cons.clear();
}

void setMmCons(MmMolecule* m, int a, int b, int c, int d, double value, int) {
  if (m != nullptr) m->cons.push_back({a, b, c, d, value});
}

int setMmKeys(MmMolecule* m, const char* keys) {
  if (m == nullptr) return 1;
  return applyKeys(m, keys);
}

int checkMmSanity(MmMolecule* m) {
  if (m == nullptr) return 1;
  // Only the atoms actually placed count; the caller's slot count is one too many.
  while (m->atoms.size() > 1 && !m->atoms.back().set) m->atoms.pop_back();
  for (std::size_t i = 1; i < m->atoms.size(); ++i)
    if (!m->atoms[i].set || m->atoms[i].z < 1) return 1;
  const int n = static_cast<int>(m->atoms.size()) - 1;
  for (const Bond& b : m->bonds)
    if (b.a < 1 || b.b < 1 || b.a > n || b.b > n || b.a == b.b ||
        !(b.order == 1 || b.order == 2 || b.order == 3 || b.order == 5))
      return 1;
  for (const Torsion& t : m->cons)
    for (int a : {t.a, t.b, t.c, t.d})
      if (a < 1 || a > n) return 1;
  return 0;
}

int startMmMinimize(MmMolecule* m, int, int*, int*, double** energy, int, double** coords, int*,
                    double** hessian) {
  if (m == nullptr) return kFailedSetup;
  if (checkMmSanity(m) != 0) {
    resetKeys(m);
    return kFailedSetup;
  }
  Surface s(m);
  if (!s.setup()) {
    say("  Unable to set up the " + m->field + " force field (atom typing failed)\n");
    resetKeys(m);
    return kFailedSetup;
  }
  const std::size_t n = m->atoms.size() - 1;
  std::vector<double> x(3 * n);
  for (std::size_t i = 0; i < n; ++i) std::copy(m->atoms[i + 1].xyz, m->atoms[i + 1].xyz + 3, &x[3 * i]);
  int rc = kMinimumFound;
  if (m->opt) {
    // THAW: the thawed constraints (all, or the last n) hold for a first
    // minimisation and are released for the final one; the others hold
    // throughout under CONSTRAIN.
    const std::size_t count = m->cons.size();
    const std::size_t thawed = m->thaw < 0 ? count : std::min<std::size_t>(m->thaw, count);
    std::vector<Torsion> kept;
    if (m->constrain) kept.assign(m->cons.begin(), m->cons.end() - thawed);
    if (thawed > 0) {
      std::vector<Torsion> first = kept;
      first.insert(first.end(), m->cons.end() - thawed, m->cons.end());
      s.hold(first);
      minimise(m, s, x);
      if (m->printLevel > 0) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "  Constrained minimisation: %d steps; constraints thawed\n", m->steps);
        say(buf);
      }
    }
    s.hold(kept);
    rc = minimise(m, s, x);
    s.hold({});
  } else {
    std::vector<double> g;
    m->energy = s.eval(x, &g);
    m->maxGrad = maxAbs(g, std::vector<char>(g.size(), 1));
  }
  m->coords = x;
  if (m->freq) hessianAt(s, x, m->hessian);
  if (m->printLevel > 0) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "  %s energy %.6f kcal/mol, largest gradient %.2e after %d steps\n",
                  m->field.c_str(), m->energy, m->maxGrad, m->steps);
    say(buf);
  }
  const bool freq = m->freq;
  resetKeys(m);
  if (energy != nullptr) *energy = &m->energy;
  if (coords != nullptr) *coords = m->coords.data();
  if (hessian != nullptr) *hessian = freq ? m->hessian.data() : nullptr;
  return rc;
}

void MMSetOutputCB(OutputCallback cb) { g_output = cb; }

void freeMmMolecule(MmMolecule* m) { delete m; }

void freeFmercks() {}

double lastMaxGradient(const MmMolecule* m) { return m != nullptr ? m->maxGrad : 0.0; }

}  // namespace orvane::raroz
