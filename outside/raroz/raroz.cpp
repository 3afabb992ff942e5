#include "outside/raroz/raroz.h"

#include <openbabel/atom.h>
#include <openbabel/bond.h>
#include <openbabel/forcefield.h>
#include <openbabel/mol.h>
#include <openbabel/obiter.h>
#include <lbfgs.h>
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
  bool opt = false, strict = false, freq = false, constrain = false, partial = false;
  int thaw = 0;  // constraints held for a first minimisation only: -1 all, else the last n
  int maxCycles = 1000;
  int printLevel = 1;
  double energy = 0;
  std::vector<double> coords, hessian;
  double maxGrad = 0;
  int steps = 0;  // quasi-Newton iterations of the last minimisation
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
    if (w == "OPT") m->opt = true;
    else if (w == "SOPT") m->opt = m->strict = true;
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
  m->opt = m->strict = m->freq = m->constrain = m->partial = false;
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

// Convergence: the largest gradient component, kcal/(mol Angstrom), below
// this after OPT (energies then lie within about 1e-7 kcal/mol of the
// minimum: the conformer list takes two within 1e-6 for one), and below the
// strict one after SOPT (a frequency run's minimum).
constexpr double kThreshold = 1e-4;
constexpr double kStrictThreshold = 1e-5;
// The first, constrained minimisation of THAW only prepares the final one.
constexpr double kThawFirstFactor = 10.0;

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
    if (!ff_->Setup(mol_)) return false;
    // The out-of-plane terms sit at three-connected centres: each centre and
    // its neighbours.
    std::vector<char> inOop(mol_.NumAtoms(), 0);
    for (unsigned i = 1; i <= mol_.NumAtoms(); ++i) {
      OpenBabel::OBAtom* a = mol_.GetAtom(i);
      if (a->GetExplicitDegree() != 3) continue;
      inOop[i - 1] = 1;
      for (OpenBabel::OBAtomAtomIter nb(a); nb; ++nb) inOop[nb->GetIdx() - 1] = 1;
    }
    for (unsigned i = 0; i < inOop.size(); ++i)
      if (inOop[i]) oopAtoms_.push_back(i);
    return true;
  }

  // The torsions held by the following evaluations.
  void hold(std::vector<Torsion> held) { held_ = std::move(held); }
  // The force-field energy of the last evaluation, without the holding terms.
  double fieldEnergy() const { return fieldEnergy_; }

  // With `exact` false the gradient keeps Open Babel's own out-of-plane part
  // (cheaper; good enough for a preconditioner).
  double eval(const std::vector<double>& x, std::vector<double>* g, bool exact = true) {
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
      if (exact) exactOutOfPlane(x, *g);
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
  // Open Babel 3.1's analytic out-of-plane gradient is an approximation (its
  // own ValidateGradients shows 17 % on the amide nitrogen of paracetamol),
  // and a minimiser cannot converge where gradient and energy disagree: the
  // line searches fail at a largest component of 0.02-0.1.  Its
  // out-of-plane energy is exact, so that term's part of g is replaced by
  // central differences of it (step 1e-5 Angstrom, error near 1e-9).
  void exactOutOfPlane(const std::vector<double>& x, std::vector<double>& g) {
    if (oopAtoms_.empty()) return;
    // The analytic part is the change of the gradient when the term is
    // added once more: take it out.
    ff_->E_OOP(true);
    for (unsigned i : oopAtoms_) {
      const OpenBabel::vector3 f = ff_->GetGradient(mol_.GetAtom(i + 1));
      const double twice[3] = {-f.x(), -f.y(), -f.z()};
      for (int k = 0; k < 3; ++k) g[3 * i + k] -= twice[k] - g[3 * i + k];
    }
    constexpr double h = 1e-5;
    for (unsigned i : oopAtoms_) {
      OpenBabel::OBAtom* a = mol_.GetAtom(i + 1);
      for (int k = 0; k < 3; ++k) {
        double e[2];
        for (int side = 0; side < 2; ++side) {
          double p[3] = {x[3 * i], x[3 * i + 1], x[3 * i + 2]};
          p[k] += side == 0 ? h : -h;
          a->SetVector(p[0], p[1], p[2]);
          ff_->SetCoordinates(mol_);
          e[side] = ff_->E_OOP(false);
        }
        g[3 * i + k] += (e[0] - e[1]) / (2 * h);
      }
      a->SetVector(x[3 * i], x[3 * i + 1], x[3 * i + 2]);
    }
    ff_->SetCoordinates(mol_);
  }

  using OBAtomPtr = OpenBabel::OBAtom*;
  MmMolecule* m_;
  OpenBabel::OBMol mol_;
  OpenBabel::OBForceField* ff_ = nullptr;
  std::vector<Torsion> held_;
  std::vector<unsigned> oopAtoms_;  // 0-based atoms in an out-of-plane term
  double fieldEnergy_ = 0;
};

double maxAbs(const std::vector<double>& v) {
  double r = 0;
  for (double e : v) r = std::max(r, std::fabs(e));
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

// One minimisation by libLBFGS (its More-Thuente line search) over the free
// coordinates; frozen atoms are no variables, so they never move.
//
// Cartesian coordinates are badly conditioned (stretches near 700
// kcal/(mol A^2), torsions near 1): plain L-BFGS takes 200-400 iterations
// for paracetamol.  The variables are therefore z with x = x0 + L^-T z,
// where L L^T is the Hessian at x0 (forward differences of Open Babel's
// gradient) shifted until positive definite, at least by kShift; every
// kRestart iterations x0, L and the curvature pairs start again at the point
// reached, which brings paracetamol's minimisations under 60 iterations.
// The library's own stopping tests are off: the run ends when the largest
// gradient component falls below the threshold, or after `limit`
// iterations in all.
class LbfgsRun {
 public:
  static constexpr int kRestart = 10;
  static constexpr double kShift = 3.0;  // kcal/(mol A^2)

  LbfgsRun(Surface& s, std::vector<double>& x, const std::vector<char>& mask, double threshold, int limit)
      : s_(s), x_(x), threshold_(threshold), limit_(limit) {
    for (std::size_t i = 0; i < x.size(); ++i)
      if (mask[i]) free_.push_back(i);
  }

  // kMinimumFound or kOutOfSteps; x holds the last point reached.
  int run() {
    const int n = static_cast<int>(free_.size());
    std::vector<double> g;
    s_.eval(x_, &g);
    maxGrad_ = largest(g);
    if (n == 0 || maxGrad_ < threshold_) return kMinimumFound;
    lbfgsfloatval_t* z = lbfgs_malloc(n);
    if (z == nullptr) return kOutOfSteps;
    lbfgs_parameter_t param;
    lbfgs_parameter_init(&param);
    param.m = kRestart;
    param.epsilon = 0;  // the convergence test is progress()'s
    param.max_iterations = 0;
    // A run also ends on a failed line search (rounding near the minimum):
    // it starts again from the last good point while that still improves.
    while (!converged_ && iterations_ < limit_) {
      const int before = iterations_;
      done_ = iterations_;
      precondition();
      std::fill(z, z + n, 0.0);
      lbfgs(n, z, nullptr, &LbfgsRun::evaluate, &LbfgsRun::progress, this, &param);
      place(z);
      if (iterations_ == before) break;
    }
    lbfgs_free(z);
    s_.eval(x_, &g);
    maxGrad_ = largest(g);
    return maxGrad_ < threshold_ ? kMinimumFound : kOutOfSteps;
  }

  int iterations() const { return iterations_; }
  double maxGradient() const { return maxGrad_; }

 private:
  double largest(const std::vector<double>& g) const {
    double r = 0;
    for (std::size_t i : free_) r = std::max(r, std::fabs(g[i]));
    return r;
  }

  void precondition() {
    const std::size_t n = free_.size();
    x0_.resize(n);
    for (std::size_t k = 0; k < n; ++k) x0_[k] = x_[free_[k]];
    std::vector<double> h(n * n), g0, gp, x = x_;
    constexpr double d = 1e-4;
    s_.eval(x, &g0, false);
    for (std::size_t j = 0; j < n; ++j) {
      x[free_[j]] = x_[free_[j]] + d;
      s_.eval(x, &gp, false);
      x[free_[j]] = x_[free_[j]];
      for (std::size_t i = 0; i < n; ++i) h[i * n + j] = (gp[free_[i]] - g0[free_[i]]) / d;
    }
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j) h[i * n + j] = h[j * n + i] = 0.5 * (h[i * n + j] + h[j * n + i]);
    for (double shift = kShift; !cholesky(h, shift); shift *= 4) {
    }
  }

  // L L^T = h + shift I into the lower triangle of L_; false when that is
  // not positive definite.
  bool cholesky(const std::vector<double>& h, double shift) {
    const std::size_t n = free_.size();
    L_.assign(n * n, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
      double diag = h[j * n + j] + shift;
      for (std::size_t k = 0; k < j; ++k) diag -= L_[j * n + k] * L_[j * n + k];
      if (!(diag > 1e-8 * shift)) return false;
      const double ljj = std::sqrt(diag);
      L_[j * n + j] = ljj;
      for (std::size_t i = j + 1; i < n; ++i) {
        double sum = h[i * n + j];
        for (std::size_t k = 0; k < j; ++k) sum -= L_[i * n + k] * L_[j * n + k];
        L_[i * n + j] = sum / ljj;
      }
    }
    return true;
  }

  // x = x0 + L^-T z.
  void place(const lbfgsfloatval_t* z) {
    const std::size_t n = free_.size();
    y_.assign(z, z + n);
    for (std::size_t i = n; i-- > 0;) {
      double sum = y_[i];
      for (std::size_t k = i + 1; k < n; ++k) sum -= L_[k * n + i] * y_[k];
      y_[i] = sum / L_[i * n + i];
    }
    for (std::size_t i = 0; i < n; ++i) x_[free_[i]] = x0_[i] + y_[i];
  }

  static lbfgsfloatval_t evaluate(void* self, const lbfgsfloatval_t* z, lbfgsfloatval_t* gz, const int n,
                                  const lbfgsfloatval_t) {
    auto* r = static_cast<LbfgsRun*>(self);
    r->place(z);
    const double e = r->s_.eval(r->x_, &r->g_);
    // dE/dz = L^-1 dE/dx.
    for (int i = 0; i < n; ++i) {
      double sum = r->g_[r->free_[i]];
      for (int k = 0; k < i; ++k) sum -= r->L_[i * n + k] * gz[k];
      gz[i] = sum / r->L_[i * n + i];
    }
    r->lastMax_ = r->largest(r->g_);
    return e;
  }

  // Called at each point the line search accepts, which is the point it
  // evaluated last.
  static int progress(void* self, const lbfgsfloatval_t*, const lbfgsfloatval_t*, const lbfgsfloatval_t,
                      const lbfgsfloatval_t, const lbfgsfloatval_t, const lbfgsfloatval_t, int, int k, int) {
    auto* r = static_cast<LbfgsRun*>(self);
    r->iterations_ = r->done_ + k;
    r->maxGrad_ = r->lastMax_;
    r->converged_ = r->lastMax_ < r->threshold_;
    return r->converged_ || r->iterations_ >= r->limit_ || k >= kRestart ? 1 : 0;
  }

  Surface& s_;
  std::vector<double>& x_;
  std::vector<std::size_t> free_;
  std::vector<double> g_, x0_, L_, y_;
  double threshold_;
  int limit_;
  int iterations_ = 0, done_ = 0;
  double maxGrad_ = 0, lastMax_ = 0;
  bool converged_ = false;
};

int minimise(MmMolecule* m, Surface& s, std::vector<double>& x, double threshold) {
  std::vector<char> mask(x.size(), 1);
  if (m->partial)
    for (std::size_t i = 1; i < m->atoms.size(); ++i)
      if (m->atoms[i].frozen) mask[3 * (i - 1)] = mask[3 * (i - 1) + 1] = mask[3 * (i - 1) + 2] = 0;
  LbfgsRun run(s, x, mask, threshold, m->maxCycles);
  const int rc = run.run();
  m->steps = run.iterations();
  m->maxGrad = run.maxGradient();
  std::vector<double> g;
  s.eval(x, &g);
  m->energy = s.fieldEnergy();
  return rc;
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
  m->steps = 0;
  if (m->opt) {
    const double threshold = m->strict ? kStrictThreshold : kThreshold;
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
      minimise(m, s, x, threshold * kThawFirstFactor);
      if (m->printLevel > 0) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "  Constrained minimisation: %d iterations; constraints thawed\n", m->steps);
        say(buf);
      }
    }
    s.hold(kept);
    rc = minimise(m, s, x, threshold);
    s.hold({});
  } else {
    std::vector<double> g;
    m->energy = s.eval(x, &g);
    m->maxGrad = maxAbs(g);
  }
  m->coords = x;
  if (m->freq) hessianAt(s, x, m->hessian);
  if (m->printLevel > 0) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "  %s energy %.6f kcal/mol, largest gradient %.2e after %d iterations\n",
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
int lastIterations(const MmMolecule* m) { return m != nullptr ? m->steps : 0; }

double mmEnergy(MmMolecule* m, std::vector<double>* gradient) {
  if (m == nullptr || checkMmSanity(m) != 0) return std::nan("");
  Surface s(m);
  if (!s.setup()) return std::nan("");
  const std::size_t n = m->atoms.size() - 1;
  std::vector<double> x(3 * n);
  for (std::size_t i = 0; i < n; ++i) std::copy(m->atoms[i + 1].xyz, m->atoms[i + 1].xyz + 3, &x[3 * i]);
  return s.eval(x, gradient);
}

}  // namespace orvane::raroz
