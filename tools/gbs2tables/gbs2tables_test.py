"""Tests of the psi4 basis-file converter (run by CTest)."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import gbs2tables as g

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "gbs2tables.py")
COMMITTED = os.path.normpath(os.path.join(HERE, "..", "..", "abinitio", "basis", "basis_data.cpp"))
PSI4 = "/usr/share/psi4/basis"
HAVE_PSI4 = all(os.path.exists(os.path.join(PSI4, f))
                for f in ("sto-3g.gbs", "3-21g.gbs", "6-31g.gbs", "6-311g.gbs"))

# Iron of psi4's 3-21g.gbs, cut to the shell lines and first primitives that
# the checks look at.
FE_321G = """cartesian
****
Fe     0
S   3   1.00
   3299.1840000              0.0635860
    499.0886000              0.3762020
    109.1614000              0.6817850
SP   3   1.00
    143.4652000             -0.1105520              0.1411010
     31.1685800              0.0968470              0.5603870
      9.4836120              0.9587970              0.4676440
SP   3   1.00
      9.4645650             -0.2920560              0.0237620
      3.1003730              0.3375240              0.4689110
      0.9864930              0.8519420              0.6083110
SP   2   1.00
      0.8534120             -0.2279440             -0.0004260
      0.0988120              1.0882870              1.0001240
SP   1   1.00
      0.0364420              1.0000000              1.0000000
D   2   1.00
     12.3544900              0.2686110
      3.0556050              0.8492720
D   1   1.00
      0.7385910              1.0000000
****
"""


def fe_patterns():
    return [(range(26, 27), p) for zs, p in g.B321 if 26 in zs]


class Literals(unittest.TestCase):
    def test_canonical_float_literals(self):
        cases = [("0.03349460", "0.0334946f"), ("333800.0000000", "333800.0f"),
                 ("-0.0999672292", "-0.0999672292f"), ("1.0000000", "1.0f"),
                 ("0.0000000", "0.0f"), ("-0.0", "0.0f"), ("1.5D-01", "1.5e-1f"), (".5", "0.5f")]
        for text, want in cases:
            self.assertEqual(g.literal(text), want, text)


class Patterns(unittest.TestCase):
    def test_iron_maps_onto_the_builder_labels(self):
        rows = g.labelled_family("3-21G", g.parse_gbs(FE_321G, "fe"), fe_patterns())
        self.assertEqual([(r[1], r[2], r[3]) for r in rows],
                         [("1S", 3, 3), ("2SP", 3, 3), ("3SP", 3, 3), ("4SP", 3, 2), ("3D", 3, 2)])
        # The 3D label holds d2 then the outer d1, in the d column only.
        self.assertEqual(rows[4][4][2], ("0.738591f", "0.0f", "0.0f", "1.0f"))

    def test_a_missing_shell_names_family_and_element(self):
        text = FE_321G.replace("D   1   1.00\n      0.7385910              1.0000000\n", "")
        with self.assertRaises(g.ConversionError) as e:
            g.labelled_family("3-21G", g.parse_gbs(text, "fe"), fe_patterns())
        self.assertIn("3-21G Fe", str(e.exception))
        self.assertIn("expected shells S3 SP3 SP3 SP2 SP1 D2 D1", str(e.exception))

    def test_a_missing_element_and_a_bad_header(self):
        with self.assertRaises(g.ConversionError) as e:
            g.labelled_family("3-21G", {}, fe_patterns())
        self.assertIn("3-21G Fe", str(e.exception))
        with self.assertRaises(g.ConversionError):
            g.parse_gbs(FE_321G.replace("SP   1   1.00", "SP   1   1.10"), "fe")


@unittest.skipUnless(HAVE_PSI4, "psi4's basis files are not installed")
class WholeRun(unittest.TestCase):
    def run_script(self, basis_dir, out):
        return subprocess.run([sys.executable, SCRIPT, "-o", out, "--psi4-version", "1:1.3.2+dfsg-5",
                               basis_dir], capture_output=True, text=True)

    def test_regenerates_the_committed_tables(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "basis_data.cpp")
            r = self.run_script(PSI4, out)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(out, "rb") as a, open(COMMITTED, "rb") as b:
                self.assertEqual(a.read(), b.read())

    def test_a_file_with_one_shell_removed_fails(self):
        with tempfile.TemporaryDirectory() as tmp:
            for f in ("sto-3g.gbs", "3-21g.gbs", "6-31g.gbs", "6-311g.gbs"):
                shutil.copy(os.path.join(PSI4, f), tmp)
            path = os.path.join(tmp, "6-311g.gbs")
            with open(path) as f:
                text = f.read()
            ga = text.index("\nGa ")
            d1 = text.index("D   1   1.00\n", ga)
            end = text.index("\n", text.index("\n", d1) + 1)
            with open(path, "w") as f:
                f.write(text[:d1] + text[end + 1:])
            out = os.path.join(tmp, "basis_data.cpp")
            r = self.run_script(tmp, out)
            self.assertEqual(r.returncode, 1)
            self.assertIn("6-311G Ga", r.stderr)
            self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
