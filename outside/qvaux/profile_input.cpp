/*
 * Reads a profile job into a ProfileJob, checks its DYNCON records against the molecule, and
 * writes from it the input of a single point. readProfileJob has to succeed first, because the
 * functions that index atoms or step records rely on its checks. For a point n, recordValue gives
 * the target of a record, setCoordinate moves a geometry to it, and pointInput prints that
 * geometry with the same targets as constraints. Keywords are matched on one normalised upper-case
 * text, while the user's own lines are kept for output. Atom numbers are 1-based in the records
 * and 0-based in the geometry and bond lists.
 */
#include "outside/qvaux/profile_input.h"

#include <openbabel/elements.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace ov::qvaux {
namespace {

using Vec = std::array<double, 3>;

// The cast to unsigned char is needed because toupper is undefined for negative char values, which
// bytes above 127 can be.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The fields of a line, separated by blanks, tabs or commas.
std::vector<std::string> fields(const std::string& line) {
  // Runs of separators count as one, so "1,,2" gives two fields and a blank line gives none.
  std::vector<std::string> out;
  std::string word;
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == ',') {
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) out.push_back(word);
  return out;
}

// Gives an empty string for a blank line, which matches no block name and so needs no test of its
// own in the reader.
std::string firstWord(const std::string& line) {
  const std::vector<std::string> f = fields(line);
  return f.empty() ? std::string() : upper(f[0]);
}

// The whole text must be a finite number: from_chars stops at the first character it can't use,
// and it accepts "inf" and "nan", so both the end position and the value are checked. "1.5D-3" is
// read as 1.5E-3 = 0.0015.
bool number(const std::string& text, double& v) {
  std::string t = text;
  for (char& c : t)
    if (c == 'D' || c == 'd') c = 'E';  // Fortran exponents
  // from_chars takes a minus sign but not a plus, so a leading plus is stepped over.
  const char* b = t.c_str() + (!t.empty() && t[0] == '+' ? 1 : 0);
  const auto r = std::from_chars(b, t.c_str() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.c_str() + t.size() && std::isfinite(v);
}

bool integer(const std::string& text, int& v) {
  const char* b = text.c_str() + (!text.empty() && text[0] == '+' ? 1 : 0);
  const auto r = std::from_chars(b, text.c_str() + text.size(), v);
  return r.ec == std::errc() && r.ptr == text.c_str() + text.size();
}

// Returns -1 for a word that names no atom, which the reader treats as an error, and 0 for a dummy
// centre. Labels are allowed after a symbol: "CL1" is cut to "Cl", and "C12" to "C1" and then, as
// 1 is no letter, to "C".
int atomicNumber(const std::string& word) {
  int z = 0;
  if (integer(word, z)) return z >= 0 ? z : -1;
  std::string symbol = word.substr(0, std::min<size_t>(word.size(), 2));
  for (size_t i = 0; i < symbol.size(); ++i)
    symbol[i] = static_cast<char>(i == 0 ? std::toupper(static_cast<unsigned char>(symbol[i]))
                                         : std::tolower(static_cast<unsigned char>(symbol[i])));
  if (symbol.size() == 2 && !std::isalpha(static_cast<unsigned char>(symbol[1]))) symbol.resize(1);
  if (symbol == "X" || symbol == "Bq") return 0;
  const unsigned n = OpenBabel::OBElements::GetAtomicNum(symbol.c_str());
  return n > 0 ? static_cast<int>(n) : -1;
}

// The keyword block as one upper-case text, "KEY = VALUE" written KEY=VALUE.
std::string keywordText(const ProfileJob& job) {
  std::string out;
  for (const std::string& l : job.keywordLines) {
    // The blank put before each line keeps the last word of one line from running into the first
    // word of the next.
    for (char c : " " + upper(l)) {
      if (c == '\t') c = ' ';
      // Blanks after an equals sign are dropped here and those before it are taken back below, so
      // "UNITS = AU" becomes UNITS=AU and can be found as a single word.
      if (c == ' ' && !out.empty() && out.back() == '=') continue;
      if (c == '=')
        while (!out.empty() && out.back() == ' ') out.pop_back();
      out += c;
    }
  }
  return out;
}

bool hasWordStarting(const std::string& text, const std::string& prefix) {
  for (const std::string& w : fields(text))
    if (w.rfind(prefix, 0) == 0) return true;
  return false;
}

// The atoms are checked before the values, and just the kind() atoms in use, so the zeros of a
// distance or an angle are not taken for bad atom numbers.
bool checkRecord(const DynconRecord& r, const std::vector<CartesianLine>& atoms, std::string& error) {
  const int n = static_cast<int>(atoms.size());
  const int used = r.kind();
  for (int k = 0; k < used; ++k) {
    const int a = r.atoms[k];
    if (a < 1 || a > n) {
      error = printed("DYNCON atom %d is not in the molecule of %d centres", a, n);
      return false;
    }
    if (atoms[a - 1].z == 0) {
      error = printed("DYNCON atom %d is a dummy centre", a);
      return false;
    }
    // Compares with the earlier atoms only, which covers each pair once.
    for (int j = 0; j < k; ++j)
      if (r.atoms[j] == a) {
        error = printed("DYNCON record %d %d %d %d names atom %d twice", r.atoms[0], r.atoms[1], r.atoms[2],
                        r.atoms[3], a);
        return false;
      }
  }
  // kind() looks at the third atom first, so 1 2 0 4 counts as a distance. It is refused here
  // because its fourth atom would otherwise be ignored in silence.
  if (r.kind() == 2 && r.atoms[3] != 0) {
    error = printed("DYNCON record %d %d %d %d: a distance has no fourth atom", r.atoms[0], r.atoms[1], r.atoms[2],
                    r.atoms[3]);
    return false;
  }
  if (r.points < 0) {
    error = printed("DYNCON record %d %d %d %d: %d points", r.atoms[0], r.atoms[1], r.atoms[2], r.atoms[3], r.points);
    return false;
  }
  // A dihedral has no range check, since it is periodic and setCoordinate reduces the turn.
  for (double v : {r.start, r.end}) {
    if ((r.kind() == 2 && !(v > 0)) || (r.kind() == 3 && !(v > 0 && v <= 180))) {
      error = printed("DYNCON %s %s: %g is out of range", kindName(r.kind()), atomsOf(r).c_str(), v);
      return false;
    }
    if (r.points == 0) break;  // a held record has no end value
  }
  return true;
}

// The bonds of the molecule from its covalent radii: a pair closer than the
// sum of the radii and 0.45 Angstrom (Open Babel's own rule).
std::vector<std::vector<int>> bondLists(const std::vector<Vec>& x, const std::vector<int>& z, double unit) {
  const size_t n = x.size();
  std::vector<std::vector<int>> bonded(n);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      // Dummy centres have no covalent radius to use, so they bond to nothing and don't move along
      // with a side.
      if (z[i] <= 0 || z[j] <= 0) continue;
      double d2 = 0;
      for (int k = 0; k < 3; ++k) d2 += (x[i][k] - x[j][k]) * (x[i][k] - x[j][k]);
      // The radii are in Angstrom; unit converts the limit when the geometry is in bohr.
      const double limit = (OpenBabel::OBElements::GetCovalentRad(z[i]) + OpenBabel::OBElements::GetCovalentRad(z[j]) +
                            0.45) * unit;
      // Squares are compared to avoid the root. The lower bound 0.16 is 0.4 squared: centres
      // nearer than 0.4 Angstrom are not taken as bonded.
      if (d2 < limit * limit && d2 > 0.16 * unit * unit) {
        bonded[i].push_back(static_cast<int>(j));
        bonded[j].push_back(static_cast<int>(i));
      }
    }
  return bonded;
}

// The atoms reached from `from` (0-based) over the bonds, the bond cut-cut2
// left out.
std::vector<char> sideOf(const std::vector<std::vector<int>>& bonded, int from, int cut, int cut2) {
  // An atom is marked when it is pushed, not when it is popped, so it enters the stack once and
  // rings can't loop forever. If a ring joins both ends of the cut bond, the far end is marked as
  // well, which is how setCoordinate notices it.
  std::vector<char> seen(bonded.size(), 0);
  std::vector<int> stack{from};
  seen[from] = 1;
  while (!stack.empty()) {
    const int a = stack.back();
    stack.pop_back();
    for (int b : bonded[a])
      if (!seen[b] && !((a == cut && b == cut2) || (a == cut2 && b == cut))) {
        seen[b] = 1;
        stack.push_back(b);
      }
  }
  return seen;
}

Vec minus(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Turns the marked atoms by `angle` (radians, right-handed) about the unit
// axis u through p.
void turn(std::vector<Vec>& x, const std::vector<char>& moving, const Vec& p, const Vec& u, double angle) {
  // p may refer to an element of x, as it does in setCoordinate, so that atom must not be marked:
  // it would move the centre halfway through the loop.
  const double c = std::cos(angle), s = std::sin(angle);
  for (size_t i = 0; i < x.size(); ++i) {
    if (!moving[i]) continue;
    const Vec v = minus(x[i], p);
    const Vec w = cross(u, v);
    const double along = dot(u, v) * (1 - c);
    for (int k = 0; k < 3; ++k) x[i][k] = p[k] + v[k] * c + w[k] * s + u[k] * along;
  }
}

// Divides by the length, so the vector must not be zero.
Vec unit(const Vec& v) {
  const double l = std::sqrt(dot(v, v));
  return {v[0] / l, v[1] / l, v[2] / l};
}

constexpr double kDegree = M_PI / 180.0;

}  // namespace

const char* kindName(int kind) { return kind == 2 ? "distance" : kind == 3 ? "angle" : "dihedral"; }
const char* unitName(int kind) { return kind == 2 ? "Angstrom" : "degrees"; }

std::string atomsOf(const DynconRecord& r) {
  std::string text = std::to_string(r.atoms[0]);
  for (int k = 1; k < r.kind(); ++k) text += "-" + std::to_string(r.atoms[k]);
  return text;
}

// vsnprintf cuts a longer result and still ends it with a null, so the conversion to a string
// stays within the buffer.
std::string printed(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

bool readProfileJob(const std::string& path, ProfileJob& job, std::string& error) {
  // Starts from an empty job, so nothing from an earlier read into the same object survives.
  job = ProfileJob{};
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "the job input " + path + " cannot be read";
    return false;
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // The file is read in binary, so the carriage return of a Windows line end has to be taken off
    // by hand.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  size_t i = 0;
  // A keyword line whose first word is C is followed by another one; the first line without it is
  // the last of the block. The line is stored before the test, so that last line belongs to the
  // block too.
  while (i < lines.size()) {
    job.keywordLines.push_back(lines[i]);
    if (firstWord(lines[i++]) != "C") break;
  }
  if (i + 2 > lines.size()) {
    error = "the job input ends before its geometry";
    return false;
  }
  job.title = lines[i++];
  job.charge = lines[i++];
  for (;; ++i) {
    if (i == lines.size()) {
      error = "the job input has no ENDCART line";
      return false;
    }
    // Tested before the line is parsed, as the end line would otherwise fail as an atom. Fields
    // after the fourth are ignored, but a blank line inside the geometry is an error.
    if (firstWord(lines[i]).rfind("ENDCART", 0) == 0) break;
    const std::vector<std::string> f = fields(lines[i]);
    CartesianLine atom;
    if (f.size() < 4 || (atom.z = atomicNumber(f[0])) < 0 || !number(f[1], atom.xyz[0]) ||
        !number(f[2], atom.xyz[1]) || !number(f[3], atom.xyz[2])) {
      error = "cannot read the Cartesian line \"" + lines[i] + "\"";
      return false;
    }
    atom.word = f[0];
    job.atoms.push_back(atom);
  }
  if (job.atoms.empty()) {
    error = "the job input has no atoms";
    return false;
  }
  job.endLine = lines[i++];
  bool constraintRead = false;
  for (; i < lines.size(); ++i) {
    const std::string word = firstWord(lines[i]);
    if (word == "DYNCON" || word == "CONSTRAINT") {
      const bool dyncon = word == "DYNCON";
      const char* end = dyncon ? "ENDDYNCON" : "ENDCON";
      // Only the first block of each sort is kept. Later ones are still walked to their end line
      // and left out of rest, so they don't reach the point inputs.
      const bool first = dyncon ? !job.hasDyncon : !constraintRead;
      std::vector<DynconRecord> records;
      bool reading = true;
      size_t j = i + 1;
      for (; j < lines.size() && firstWord(lines[j]) != end; ++j) {
        const std::string w = firstWord(lines[j]);
        if (!dyncon) {
          if (first) job.constraintLines.push_back(lines[j]);
          continue;
        }
        // Records read before GROUP are thrown away and those after ENDGROUP skipped, so with a
        // group present just its records remain.
        if (w == "GROUP") {  // the records of the group are the ones read
          records.clear();
          reading = true;
          continue;
        }
        if (w == "ENDGROUP") {
          reading = false;
          continue;
        }
        if (!first || !reading || w.empty()) continue;
        const std::vector<std::string> f = fields(lines[j]);
        DynconRecord r;
        bool ok = f.size() == 8;
        for (int k = 0; ok && k < 4; ++k) ok = integer(f[k], r.atoms[k]);
        ok = ok && number(f[4], r.start) && number(f[5], r.force) && number(f[6], r.end) && integer(f[7], r.points);
        if (!ok) {
          error = "cannot read the DYNCON line \"" + lines[j] + "\" (four atoms, start, force, end, points)";
          return false;
        }
        records.push_back(r);
      }
      if (j == lines.size()) {
        error = std::string("the ") + word + " block has no " + end + " line";
        return false;
      }
      if (dyncon && first) {
        job.hasDyncon = true;
        job.dyncon = records;
      }
      constraintRead = constraintRead || !dyncon;
      // Leaves i on the end line, and the loop's own increment then steps past it.
      i = j;
      continue;
    }
    job.rest.push_back(lines[i]);
  }
  if (!job.hasDyncon) {
    error = "the job input has no DYNCON block: there is no coordinate to step";
    return false;
  }
  if (job.dyncon.empty()) {
    error = "the DYNCON block holds no record";
    return false;
  }
  // Held records don't take part in the comparison: counts of 7, 0 and 7 pass, while 7 and 5 are
  // refused because one point number n couldn't serve both.
  int stepped = 0;
  for (const DynconRecord& r : job.dyncon) {
    if (!checkRecord(r, job.atoms, error)) return false;
    if (r.points == 0) continue;
    if (stepped != 0 && r.points != stepped) {
      error = printed("the DYNCON records step different numbers of points (%d and %d)", stepped, r.points);
      return false;
    }
    stepped = r.points;
  }
  if (stepped == 0) {
    error = "the DYNCON block steps no coordinate (every record has 0 points)";
    return false;
  }
  job.bohr = hasWordStarting(keywordText(job), "UNITS=AU");
  return true;
}

// The first stepping record speaks for all of them, since readProfileJob has refused differing
// counts.
int profilePoints(const ProfileJob& job) {
  for (const DynconRecord& r : job.dyncon)
    if (r.points > 0) return r.points;
  return 0;
}

double recordValue(const DynconRecord& r, int n) {
  // A single point sits at the start value; this also keeps the division below from having a zero
  // divisor. From 0 to 180 in 7 points, n = 3 gives 180 * 2 / 6 = 60.
  if (r.points <= 1) return r.start;
  return r.start + (r.end - r.start) * (n - 1) / (r.points - 1);
}

std::string forceFieldWord(const ProfileJob& job) {
  for (const std::string& w : fields(keywordText(job)))
    if (w == "SYBYL" || w == "MERCK" || w.rfind("MMF", 0) == 0) return w;
  return {};
}

std::string pointInput(const ProfileJob& job, const std::vector<Vec>& geometry, int n) {
  const std::string text = keywordText(job);
  // Task words give way to the constrained optimisation; OPT=... and
  // CONSTRAIN=... are the user's own choices and stay.
  std::vector<std::string> block = job.keywordLines;
  for (std::string& line : block) {
    const std::string up = upper(line);
    // OPT is also found inside SOPT and TSOPT, but the test for a preceding blank or line start
    // rejects those hits.
    for (const char* task : {"DYNCON", "SOPT", "TSOPT", "OPT"}) {
      const size_t w = std::string(task).size();
      for (size_t at = up.find(task); at != std::string::npos; at = up.find(task, at + 1)) {
        const bool starts = at == 0 || up[at - 1] == ' ' || up[at - 1] == '\t';
        size_t after = at + w;
        const bool ends = after == up.size() || up[after] == ' ' || up[after] == '\t';
        while (after < up.size() && (up[after] == ' ' || up[after] == '\t')) ++after;
        // The word is overwritten with as many blanks, so positions found in up stay valid in
        // line. Blanks after the word have been skipped by now, so "OPT = X" is seen as an
        // assignment and kept, just like "OPT=X".
        if (starts && ends && (after == up.size() || up[after] != '=')) line.replace(at, w, w, ' ');
      }
    }
  }
  const bool ownOpt = hasWordStarting(text, "OPT=");
  const bool ownConstrain = hasWordStarting(text, "CONSTRAIN");
  std::string out;
  // The added line starts with C, so the original keyword lines after it still count as part of
  // the block.
  if (!ownOpt || !ownConstrain)
    out += std::string("C") + (ownOpt ? "" : " OPT") + (ownConstrain ? "" : " CONSTRAIN") + "\n";
  for (const std::string& l : block) out += l + "\n";
  out += job.title + "\n" + job.charge + "\n";
  for (size_t i = 0; i < job.atoms.size(); ++i)
    out += printed("%s %15.9f %15.9f %15.9f\n", job.atoms[i].word.c_str(), geometry[i][0], geometry[i][1],
                   geometry[i][2]);
  out += job.endLine + "\n";
  out += "CONSTRAINT\n";
  // The job's own constraints are copied only when its keywords ask for them. The profile's
  // records follow either way.
  if (ownConstrain)
    for (const std::string& l : job.constraintLines) out += l + "\n";
  for (const DynconRecord& r : job.dyncon) {
    // The targets are written in Angstrom or degrees and not converted, even when the geometry
    // above is in bohr.
    out += printed("%4d %4d %4d %4d %10.6f", r.atoms[0], r.atoms[1], r.atoms[2], r.atoms[3], recordValue(r, n));
    if (r.force != 0) out += printed(" %7.2f", r.force);
    out += "\n";
  }
  out += "ENDCON\n";
  for (const std::string& l : job.rest) out += l + "\n";
  return out;
}

double coordinateValue(const std::vector<Vec>& x, const DynconRecord& r) {
  const Vec& a = x[r.atoms[0] - 1];
  const Vec& b = x[r.atoms[1] - 1];
  if (r.kind() == 2) return std::sqrt(dot(minus(b, a), minus(b, a)));
  const Vec& c = x[r.atoms[2] - 1];
  if (r.kind() == 3) {
    const Vec u = minus(a, b), v = minus(c, b);
    // atan2 of the sine and cosine parts stays accurate near 0 and 180 degrees, where an arccosine
    // loses digits. Perpendicular unit vectors give atan2(1, 0) = 90.
    return std::atan2(std::sqrt(dot(cross(u, v), cross(u, v))), dot(u, v)) / kDegree;
  }
  const Vec& d = x[r.atoms[3] - 1];
  const Vec b1 = minus(b, a), b2 = minus(c, b), b3 = minus(d, c);
  const Vec n1 = cross(b1, b2), n2 = cross(b2, b3);
  // The factor |b2| gives both arguments the same scale. With a = (1, 0, 0), b = (0, 0, 0), c =
  // (0, 0, 1) and d = (0, 1, 1) they are 1 and 0, so the dihedral is +90.
  return std::atan2(std::sqrt(dot(b2, b2)) * dot(b1, n2), dot(n1, n2)) / kDegree;
}

bool setCoordinate(std::vector<Vec>& x, const std::vector<int>& z, const DynconRecord& r, double value, double unitLength) {
  const int a = r.atoms[0] - 1, b = r.atoms[1] - 1, c = r.atoms[2] - 1;
  // The bonds are worked out from the geometry as it is now, so a record set earlier at the same
  // point can influence which atoms move.
  const std::vector<std::vector<int>> bonded = bondLists(x, z, unitLength);
  const double now = coordinateValue(x, r);
  if (r.kind() == 2) {
    // For a distance the side of b moves and a stays. The bond a-b is cut, so reaching a anyway
    // means a ring; the function then returns before it changes an atom.
    const std::vector<char> side = sideOf(bonded, b, a, b);
    if (side[a]) return false;
    const Vec u = unit(minus(x[b], x[a]));
    // The target is converted to the geometry's units, because now is already in them. A target of
    // 1.5 with 1.4 present moves the side 0.1 away from a.
    const double shift = value * unitLength - now;
    for (size_t i = 0; i < x.size(); ++i)
      if (side[i])
        for (int k = 0; k < 3; ++k) x[i][k] += shift * u[k];
    return true;
  }
  // For an angle or a dihedral the side of c moves, with the bond b-c cut. Atoms a and b must stay
  // put, and b also serves as the fixed point of the turn.
  const std::vector<char> side = sideOf(bonded, c, b, c);
  if (side[a] || side[b]) return false;
  if (r.kind() == 3) {
    // About the normal (a-b) x (c-b) a right-handed turn carries c away from a, so a positive
    // difference opens the angle.
    Vec axis = cross(minus(x[a], x[b]), minus(x[c], x[b]));
    if (dot(axis, axis) < 1e-20) {  // a straight angle: any normal will do
      const Vec v = minus(x[c], x[b]);
      // The x or y axis is picked by the smaller component of v, so it can't be parallel to v and
      // the cross product isn't zero.
      axis = cross(v, std::fabs(v[0]) < std::fabs(v[1]) ? Vec{1, 0, 0} : Vec{0, 1, 0});
    }
    turn(x, side, x[b], unit(axis), (value - now) * kDegree);
    return true;
  }
  // Turning c's side changes the dihedral only if d turns with it, so d has to be reached from c
  // over the bonds.
  if (!side[r.atoms[3] - 1]) return false;
  // A right-handed turn of c's side about b -> c turns c-d clockwise as seen
  // along b -> c: the dihedral grows by the angle.
  turn(x, side, x[b], unit(minus(x[c], x[b])), std::remainder(value - now, 360.0) * kDegree);
  return true;
}

}  // namespace ov::qvaux
