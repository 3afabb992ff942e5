// Constraint block reader.
#include "abinitio/optimise/readcon.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "abinitio/frame/exit.h"
#include "abinitio/frame/input.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

namespace fmt = ov::fmt;

void say(const std::string& line) { ov::out::write_line(line); }

// An empty line, the message, an empty line, and the end with code.
[[noreturn]] void fail(const std::string& message, int32_t code = 1) {
  say("");
  say(message);
  say("");
  ov::out::flush_unit();
  ovexit_(code);
}

[[noreturn]] void incompatible() {
  // Written list-directed: one leading blank.
  say("");
  say(fmt::FreeLine().text("Incompatible constraints.  Check input").str());
  say("");
  ov::out::flush_unit();
  ovexit_(1);
}

// Columns 1-10 of a line, blank-padded, as the block's labels are compared.
std::string label10(const std::string& line) { return fmt::A(line, 10); }

// The items of one record read list-directed: blanks, tabs or one comma
// between items, "r*c" for r copies of c and "r*" for r null items, two
// commas in a row a null item, a slash ending the record.  A null item is
// an empty optional.
std::vector<std::optional<std::string>> list_items(std::string_view rec) {
  std::vector<std::optional<std::string>> items;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  bool want_value = true;  // at the start or after a comma
  for (size_t p = 0; p < rec.size();) {
    if (blank(rec[p])) {
      ++p;
      continue;
    }
    if (rec[p] == '/') break;
    if (rec[p] == ',') {
      if (want_value) items.emplace_back();
      want_value = true;
      ++p;
      continue;
    }
    size_t e = p;
    while (e < rec.size() && !blank(rec[e]) && rec[e] != ',' && rec[e] != '/') ++e;
    const std::string_view tok = rec.substr(p, e - p);
    const size_t star = tok.find('*');
    int32_t repeat = 0;
    if (star != std::string_view::npos && star > 0 &&
        std::from_chars(tok.data(), tok.data() + star, repeat).ptr == tok.data() + star && repeat > 0) {
      const std::string_view value = tok.substr(star + 1);
      // Only the first six items are used: a huge count stops at the record's length.
      for (int32_t r = 0; r < repeat && items.size() < rec.size(); ++r) {
        if (value.empty())
          items.emplace_back();
        else
          items.emplace_back(std::string(value));
      }
    } else {
      items.emplace_back(std::string(tok));
    }
    want_value = false;
    p = e;
  }
  return items;
}

// A list-directed integer: optional sign, digits, in 32 bits.
bool read_integer(const std::optional<std::string>& item, int32_t& v) {
  if (!item || item->empty()) return false;
  std::string_view s = *item;
  if (s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s[0] == '+') return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// A list-directed real: optional sign, digits with an optional point, an
// optional exponent introduced by E or D (either case).  Not locale-bound.
bool read_real(const std::optional<std::string>& item, double& v) {
  if (!item || item->empty()) return false;
  std::string s = *item;
  size_t p = (s[0] == '+' || s[0] == '-') ? 1 : 0;
  bool digits = false, point = false;
  for (; p < s.size() && ((s[p] >= '0' && s[p] <= '9') || s[p] == '.'); ++p) {
    if (s[p] == '.') {
      if (point) return false;
      point = true;
    } else {
      digits = true;
    }
  }
  if (!digits) return false;
  if (p < s.size()) {
    const char c = s[p];
    if (c != 'e' && c != 'E' && c != 'd' && c != 'D') return false;
    s[p] = 'e';
    size_t q = p + 1;
    if (q < s.size() && (s[q] == '+' || s[q] == '-')) ++q;
    if (q >= s.size()) return false;
    for (; q < s.size(); ++q)
      if (s[q] < '0' || s[q] > '9') return false;
  }
  std::string_view t = s;
  if (t[0] == '+') t.remove_prefix(1);
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// The engine number of input centre i (1-based).  0 stays 0 (no atom); a
// number beyond the input centres reads as -1, which the range check refuses
// as it does a dummy centre.
int32_t engine_atom(int32_t i, std::span<const int32_t> map) {
  if (i == 0) return 0;
  if (i < 0 || static_cast<size_t>(i) > map.size()) return -1;
  return map[static_cast<size_t>(i) - 1];
}

std::string degrees_row(const char* kind, const std::string& atoms, double value) {
  return std::string("*  ") + kind + atoms + "    set to  " + fmt::F(value, 15, 3) + " *";
}

}  // namespace

void readcon_(const int32_t& natoms, const int32_t& maxcon, int32_t& ncon, int32_t* ICTYP, double* RCON,
              double* SIGMA, int32_t* IC1, int32_t* IC2, int32_t* IC3, int32_t* IC4, int32_t& iflag,
              std::span<const int32_t> map) {
  ncon = 0;
  const std::string path = job_input_path();
  FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  // The job was read from this file: not finding it again is a read failure.
  if (!f) fail("  Problem reading constraints in READCON");

  std::string line;
  bool start = false;
  while (!start && read_text_line(f, line)) start = label10(line) == "CONSTRAINT";

  // The block's lines are counted (and kept) before anything is stored.
  std::vector<std::string> lines;
  bool ended = !start;
  while (start && read_text_line(f, line)) {
    if (label10(line) == "ENDCON    ") {
      ended = true;
      break;
    }
    if (static_cast<int64_t>(lines.size()) + 1 > maxcon) {
      std::fclose(f);
      fail("  Too many constraints. Maximum allowed is " + fmt::I(maxcon, 3));
    }
    lines.push_back(line.substr(0, kConLineWidth));
  }
  std::fclose(f);
  if (!ended) fail("  Problem reading constraints in READCON");

  if (lines.empty()) {
    say("");
    say("  No constraints found");
    say("");
    return;
  }
  const int32_t count = static_cast<int32_t>(lines.size());

  for (int32_t j = 0; j < count; ++j) {
    const auto items = list_items(lines[j]);
    int32_t at[4] = {};
    double value = 0.0, force = 10.0;
    bool ok = items.size() >= 5;
    for (int k = 0; ok && k < 4; ++k) ok = read_integer(items[k], at[k]);
    if (ok) ok = read_real(items[4], value);
    if (!ok) fail("  Cannot read constraint line " + fmt::I(j + 1, 3) + ": " + fmt::rtrim(lines[j]), 16);
    double sixth = 0.0;
    if (items.size() >= 6 && read_real(items[5], sixth)) force = sixth;

    if (at[0] < 0 || at[1] < 0 || at[2] < 0 || at[3] < 0) fail("  Constraints on Ligand Points not implemented");
    IC1[j] = engine_atom(at[0], map);
    IC2[j] = engine_atom(at[1], map);
    IC3[j] = at[2] > 0 ? engine_atom(at[2], map) : 0;
    IC4[j] = at[3] > 0 ? engine_atom(at[3], map) : 0;
    RCON[j] = value;
    SIGMA[j] = at[2] == 0 ? force : force * 0.1;
    ICTYP[j] = at[2] == 0 ? kConDistance : (at[3] == 0 ? kConAngle : kConDihedral);
  }

  for (int32_t j = 0; j < count; ++j) {
    const int32_t a[4] = {IC1[j], IC2[j], IC3[j], IC4[j]};
    bool ok = a[0] >= 1 && a[0] <= natoms && a[1] >= 1 && a[1] <= natoms && a[2] >= 0 && a[2] <= natoms &&
              a[3] >= 0 && a[3] <= natoms;
    if (IC4[j] == 0 && !(RCON[j] >= 0.0)) ok = false;
    // One atom twice would leave a zero bond: the derivatives divide by it.
    for (int p = 0; ok && p < 4; ++p)
      for (int q = p + 1; ok && q < 4; ++q)
        if (a[p] > 0 && a[p] == a[q]) ok = false;
    if (!ok) incompatible();
  }
  ncon = count;

  iflag = 0;
  say("");
  say("**********************************************************");
  say("*  Optimization is subject to the following Constraints  *");
  say("*                 (angstroms and degrees)                *");
  say("*                                                        *");
  for (int32_t j = 0; j < ncon; ++j) {
    switch (ICTYP[j]) {
      case kConDistance:
        say("*  Distance  " + fmt::I(IC1[j], 4) + fmt::I(IC2[j], 4) + fmt::X(8) + "    set to  " +
            fmt::F(RCON[j], 15, 6) + " *");
        RCON[j] *= kConAngstromToBohr;
        break;
      case kConAngle:
        say(degrees_row("Angle     ", fmt::I(IC1[j], 4) + fmt::I(IC2[j], 4) + fmt::I(IC3[j], 4) + fmt::X(4),
                        RCON[j]));
        if (RCON[j] > 175.0) iflag = -1;
        RCON[j] *= kConDegree;
        break;
      default: {
        say(degrees_row("Dihedral  ", fmt::I(IC1[j], 4) + fmt::I(IC2[j], 4) + fmt::I(IC3[j], 4) + fmt::I(IC4[j], 4),
                        RCON[j]));
        double v = RCON[j];
        if (v > 360.0) v -= 360.0;
        if (v > 180.0) v -= 360.0;
        if (v < -180.0) v += 360.0;
        const double mag = v < 0.0 ? -v : v;
        if (mag > 164.0 || mag < 16.0) iflag = -1;
        RCON[j] = v * kConDegree;
        break;
      }
    }
  }
  say("*                                                        *");
  say("**********************************************************");

  if (iflag & 1) {
    for (int32_t j = 0; j < ncon; ++j) {
      if (SIGMA[j] > 0.0) continue;
      SIGMA[j] = ICTYP[j] == kConDistance ? 10.0 : ICTYP[j] == kConAngle ? 100.0 : 1.7453292519887722;
    }
  }
}
