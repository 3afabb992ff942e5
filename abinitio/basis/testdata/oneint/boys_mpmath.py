#!/usr/bin/env python3
"""Boys-function figures of the table tests (tables_test.cpp), computed once
by hand with mpmath (1.3.0) quadrature at 40 digits; no test calls it.

    python3 boys_mpmath.py

Fm(T) = integral from 0 to 1 of t^(2m) exp(-T t^2) dt.
"""

import mpmath as mp

mp.mp.dps = 40


def boys(m, t):
    return mp.quad(lambda u: u ** (2 * m) * mp.exp(-t * u * u), [0, 1])


for label, t in [("-0.05", -mp.mpf(1) / 20), ("20.075", mp.mpf("20.075"))]:
    print("F6(%s) = %s" % (label, mp.nstr(boys(6, t), 20)))
for t in ["19.999999", "20"]:
    print("T = %s:" % t, ", ".join(mp.nstr(boys(m, mp.mpf(t)), 20) for m in range(5)))
print("F0(1) = %s" % mp.nstr(mp.sqrt(mp.pi) / 2 * mp.erf(1), 20))
print("sqrt(pi/20)/2 = %s, sqrt(pi/400)/2 = %s" % (mp.nstr(mp.sqrt(mp.pi / 20) / 2, 20), mp.nstr(mp.sqrt(mp.pi / 400) / 2, 20)))
