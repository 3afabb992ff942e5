#!/usr/bin/python3
# Reference figures of the natural cubic spline at unit knots, by scipy's
# CubicSpline(bc_type="natural"), independent of the program's own
# tridiagonal sweep.  Run by hand with Debian's python3 and python3-scipy
# (scipy 1.10.1 on Debian 12):
#   /usr/bin/python3 scipy_spline.py > scipy_spline.txt
# Lines: "second k value" (the second derivative at knot k) and
# "value t value" (the spline at t).
import numpy as np
from scipy.interpolate import CubicSpline

y = [0.0, 1.0, 0.0, 2.0, 1.0]
spline = CubicSpline(np.arange(len(y), dtype=float), y, bc_type="natural")
print("# y = " + " ".join("%g" % v for v in y) + ", knots t = 0 .. %d" % (len(y) - 1))
for k in range(len(y)):
    print("second %d %.17g" % (k, spline(float(k), 2)))
for t in (0.5, 1.25, 2.7):
    print("value %.17g %.17g" % (t, spline(t)))
