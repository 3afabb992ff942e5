#!/usr/bin/python3
"""Independent figures of the formula engine's fits, LU solver and aggregates.

    /usr/bin/python3 regression_reference.py > regression_reference.txt

Run once by hand with Debian 12's python3-numpy 1.24.2 and python3-scipy
1.10.1; no test runs it.  The tests (regression_test.cpp, lu_test.cpp,
keywords_test.cpp) hold these figures as literals.

Definitions, over the rows used, k coefficients (constant included), n = k - 1
variables, RSS and TSS unweighted:
  RMSD = sqrt(RSS / (obs - k)); R^2 = 1 - RSS / TSS;
  F (the sheet's)  = (obs - k) * TSS / RSS;
  F (textbook)     = ((TSS - RSS) / n) / (RSS / (obs - k)).
Standard errors of unweighted fits: sqrt(diag(s^2 (X^T X)^-1)),
s^2 = RSS / (obs - k), and scipy.stats.linregress for one variable.
A weighted fit takes numpy.polyfit's w = 1 / e (e the error column).  Its
standard errors by the sheet's definition: w_i = e_i^2, A = X^T W^-1 X,
g_i = x_i / w_i, var = s^2 diag(A^-1 (sum g_i g_i^T) A^-1) with the unweighted
s^2 = RSS / (obs - k); numpy.polyfit's cov='unscaled', (X^T W^-1 X)^-1, is the
textbook figure for known errors, printed beside it.
A determinant of numpy.linalg.det checks LU's factors and parity
(det = parity x the product of U's diagonal); numpy.linalg.solve its solve.
"""
import statistics

import numpy as np
import scipy
import scipy.stats


def report(name, X, y, coef):
    obs, k = X.shape
    fit = X @ coef
    rss = float(np.sum((y - fit) ** 2))
    tss = float(np.sum((y - y.mean()) ** 2))
    print("%s coefficients %s" % (name, " ".join(repr(float(c)) for c in coef)))
    if rss > 0:
        s2 = rss / (obs - k)
        errors = np.sqrt(np.diag(s2 * np.linalg.inv(X.T @ X)))
        print("%s errors %s" % (name, " ".join(repr(float(e)) for e in errors)))
        print("%s rmsd %r" % (name, np.sqrt(s2)))
        print("%s F %r" % (name, (obs - k) * tss / rss))
        print("%s F_textbook %r" % (name, ((tss - rss) / (k - 1)) / (rss / (obs - k))))
    print("%s R2 %r" % (name, 1.0 - rss / tss))


def design(*columns):
    return np.column_stack([np.ones(len(columns[0]))] + [np.asarray(c, float) for c in columns])


print("# numpy %s scipy %s" % (np.__version__, scipy.__version__))

# One variable.
x = np.arange(1.0, 7.0)
y = np.array([2.1, 3.9, 6.2, 7.8, 10.1, 12.2])
X = design(x)
coef, *_ = np.linalg.lstsq(X, y, rcond=None)
report("one", X, y, coef)
lr = scipy.stats.linregress(x, y)
print("one linregress intercept %r slope %r intercept_stderr %r stderr %r" %
      (lr.intercept, lr.slope, lr.intercept_stderr, lr.stderr))

# Two variables.
x1 = np.arange(1.0, 8.0)
x2 = np.array([2.0, 1, 4, 3, 6, 5, 8])
y = np.array([3.1, 3.9, 7.2, 7.1, 10.8, 10.9, 14.2])
X = design(x1, x2)
coef, *_ = np.linalg.lstsq(X, y, rcond=None)
report("two", X, y, coef)

# A quadratic through the columns x and x^2.
x = np.arange(0.0, 6.0)
y = np.array([1.0, 1.8, 4.9, 10.2, 16.8, 26.1])
X = design(x, x ** 2)
coef = np.polyfit(x, y, 2)[::-1]
report("quadratic", X, y, coef)

# Weighted by an error column.
x = np.arange(0.0, 5.0)
y = np.array([1.2, 2.8, 5.3, 6.9, 9.1])
e = np.array([0.1, 0.2, 0.1, 0.4, 0.2])
coef = np.polyfit(x, y, 1, w=1.0 / e)[::-1]
X = design(x)
fit = X @ coef
print("weighted coefficients %s" % " ".join(repr(float(c)) for c in coef))
print("weighted R2 %r" % (1.0 - np.sum((y - fit) ** 2) / np.sum((y - y.mean()) ** 2)))
w = e ** 2
A = X.T @ (X / w[:, None])
G = X / w[:, None]
s2 = float(np.sum((y - fit) ** 2)) / (len(y) - 2)
Ai = np.linalg.inv(A)
print("weighted errors %s" % " ".join(repr(float(v)) for v in np.sqrt(np.diag(s2 * Ai @ (G.T @ G) @ Ai))))
_, C = np.polyfit(x, y, 1, w=1.0 / e, cov="unscaled")
print("weighted errors_textbook %s" % " ".join(repr(float(v)) for v in np.sqrt(np.diag(C))[::-1]))

# The error column 0, 0, 2, 4 is fitted as 2, 2, 2, 4.
x = np.arange(0.0, 4.0)
y = np.array([1.0, 2.5, 2.9, 4.6])
coef = np.polyfit(x, y, 1, w=1.0 / np.array([2.0, 2, 2, 4]))[::-1]
print("zero_errors coefficients %s" % " ".join(repr(float(c)) for c in coef))

# Three usable rows of y6 on x (the sheet's fit Three).
coef = np.polyfit([0.0, 2, 3], [1.0, 2, 4], 1)[::-1]
print("three coefficients %s" % " ".join(repr(float(c)) for c in coef))

# Two equal variable columns (x and a copy) fit as x alone: the same fitted
# values, so the same R^2.
x = np.arange(1.0, 6.0)
y = np.array([1.1, 2.9, 5.2, 7.1, 8.8])
X = design(x)
coef, *_ = np.linalg.lstsq(X, y, rcond=None)
print("collinear R2 %r" % (1.0 - np.sum((y - X @ coef) ** 2) / np.sum((y - y.mean()) ** 2)))

# LU: a 4 x 4 matrix whose elimination swaps rows.
M = np.array([[2.0, -1, 0, 3], [4, 1, -2, 1], [-2, 5, 1, 0], [1, 0, 3, -4]])
print("lu det %r" % float(np.linalg.det(M)))
print("lu solve %s" % " ".join(repr(float(v)) for v in np.linalg.solve(M, np.array([1.0, 2, 3, 4]))))

# Aggregates.
print("stdev 1..4 %r" % statistics.stdev([1, 2, 3, 4]))
cx = [1.0, 2.0, 4.0, 7.0, 8.5]
cy = [2.0, 2.5, 5.1, 6.0, 9.9]
print("correlation %r" % statistics.correlation(cx, cy))
print("correlation x1 y1 %r" % statistics.correlation([1.0, 2, 3, 4, 5, 6], [2.1, 3.9, 6.2, 7.8, 10.1, 12.2]))
