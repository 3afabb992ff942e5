"""What the whole-program benchmarks (bench/scf/run, bench/mp2/run) share:
one timed process, the build type of the engine they time, the environment
of the peers.  Never run by the tests."""
import os
import re
import statistics
import subprocess
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The peers on one core, as the engine runs.
ONE_THREAD = {"OMP_NUM_THREADS": "1", "MKL_NUM_THREADS": "1", "OPENBLAS_NUM_THREADS": "1"}


def timed(cmd, cwd, env=None, out="stdout.txt"):
    """Runs cmd under /usr/bin/time in cwd: (wall s, cpu s, peak KiB, exit code)."""
    stats = os.path.join(cwd, "time.stats")
    full = ["/usr/bin/time", "-o", stats, "-f", "%e %U %S %M"] + cmd
    with open(os.path.join(cwd, out), "w") as f:
        code = subprocess.call(full, cwd=cwd, stdout=f, stderr=subprocess.STDOUT, env=env)
    with open(stats) as f:
        last = f.read().split("\n")
    fields = [l for l in last if re.match(r"^[0-9.]+ [0-9.]+ [0-9.]+ [0-9]+$", l)][-1].split()
    return float(fields[0]), float(fields[1]) + float(fields[2]), int(fields[3]), code


def build_type(build):
    """The build's CMAKE_BUILD_TYPE and its C++ optimisation flags, from its
    CMakeCache.txt; ("unknown", "") when there is none."""
    cache = os.path.join(build, "CMakeCache.txt")
    if not os.path.exists(cache):
        return "unknown", ""
    values = {}
    with open(cache, errors="replace") as f:
        for line in f:
            m = re.match(r"^([A-Za-z_]+):[A-Z]+=(.*)$", line.rstrip("\n"))
            if m:
                values[m.group(1)] = m.group(2)
    kind = values.get("CMAKE_BUILD_TYPE", "") or "none"
    flags = " ".join(f for f in (values.get("CMAKE_CXX_FLAGS", ""),
                                 values.get("CMAKE_CXX_FLAGS_" + kind.upper(), "")) if f)
    return kind, flags


def engine_path(build):
    """The engine of the build, after saying which build type it is; a build
    that is not optimised as Release is (-O3) is named as such."""
    orb = os.path.join(build, "bin", "orbitalis")
    if not os.access(orb, os.X_OK):
        sys.exit("no engine at %s: build first (cmake -S . -B build && cmake --build build -j8)" % orb)
    kind, flags = build_type(build)
    print("engine: %s (CMAKE_BUILD_TYPE %s, flags \"%s\")" % (orb, kind, flags))
    if "-O3" not in flags.split():
        print("WARNING: this build is not optimised as Release is (-O3): its times are not the engine's")
    return orb


def summary(values):
    """(best, median) of a list of numbers."""
    return min(values), statistics.median(values)
