#!/usr/bin/python3
"""Writes rest/BwFilterDesigns.cpp: the band-limiting filters' design table.

Four sets of 147 rows, one row per semitone of normalised frequency
2^(k/12) / 4800 (1 = half the sample rate), each row a low-pass and a
high-pass design as second-order sections. Set 0 is elliptic with 0.1 dB of
passband ripple, its passband edge at the row frequency: 10th order (5
sections) with 90 dB of stopband from row 32 up, 8th order below (rows 16 to
31, 42 dB) and 6th order in rows 0 to 15 (19 dB). Sets 1 to 3 are
Butterworth designs of 8th, 6th and 4th order (-3 dB at the row frequency);
the low-pass rows of sets 1 and 2 have fewer sections low down.

How a row is designed:
- The analog prototype has its edge at 1 rad/s. The elliptic one is the
  classic routine's: the modulus m solves the degree equation
  K(m) / K(1 - m) = N K(k1^2) / K(1 - k1^2), with k1 = eps / sqrt(10^(rs/10) - 1)
  and eps^2 = 10^(rp/10) - 1, and the pole offset v solves
  sc(v | 1 - k1^2) = 1 / eps; each is found by a Nelder-Mead search to that
  routine's tolerance of 1e-4 (from m = 0.5 and from v = K(1 - m)). The
  searches stop a little short of the exact roots: in effect 0.1000017 dB of
  ripple and 89.9957 dB of stopband for the 10th order.
- The edge is the exact row frequency (the table's single-precision value
  is only for the row lookup), prewarped: w = 4 tan(pi f / 2), then the
  bilinear transform s = 4 (z - 1) / (z + 1). The high-pass is the low-pass
  prototype mirrored (s -> w / s).
- Sections pair each pole with the zero nearest to it, taking the poles
  nearest the unit circle first; the section with those poles is the first.
  Every numerator is monic, its b0 taken into the overall gain.

Everything after the elliptic functions and the two searches is plain
Python arithmetic in a fixed order, so the output does not depend on the
linear-algebra library or the processor: the same SciPy gives the same file.

Needs SciPy (Debian: python3-scipy). Run from the top folder:
    /usr/bin/python3 tools/gen/bw_designs.py > rest/BwFilterDesigns.cpp
"""
import cmath
import math
import sys

import numpy as np
from scipy import optimize, special

ROWS = 147
RIPPLE_DB = 0.1
# Stopband attenuation by order: the 10th order holds 90 dB from 1.3 times the
# row frequency (0.78 times for the high-pass); the lower orders of the lowest
# rows 42 and 19 dB there.
STOPBAND_DB = {10: 90.0, 8: 42.0, 6: 19.0}
# The classic routine's searches: SciPy's Nelder-Mead simplex with the
# tolerances and limits that routine gave it.
SEARCH = dict(xtol=1e-4, ftol=1e-4, maxiter=250, maxfun=250, disp=False)


def row_freq(k):
    """The row frequency as the table stores it, in single precision."""
    return float(np.float32(2.0 ** (k / 12.0) / 4800.0))


def design_freq(k):
    """The edge the row is designed for: the exact semitone."""
    return 2.0 ** (k / 12.0) / 4800.0


def search(error, start):
    return float(optimize.fmin(error, [start], **SEARCH)[0])


def degree_error(x, ratio):
    """|K(m) / K(1 - m) - ratio|, with m clamped to [0, 1]."""
    m = min(max(float(x[0]), 0.0), 1.0)
    tiny = 2e-16
    if m > tiny and m + tiny < 1.0:
        return abs(special.ellipk(m) / special.ellipk(1.0 - m) - ratio)
    if m > tiny:
        return abs(-ratio)
    return 1e20


def offset_error(x, inverse_eps, parameter):
    """|1 / eps - sc(v | parameter)|."""
    sn, cn, _, _ = special.ellipj(float(x[0]), parameter)
    return abs(inverse_eps - sn / cn)


def conjugated(roots):
    return roots + [r.conjugate() for r in roots]


def product(values):
    result = complex(1.0)
    for v in values:
        result *= v
    return result


def elliptic_prototype(order, ripple_db, stop_db):
    """(zeros, poles, gain) of the analog low-pass, even order, every root listed."""
    eps = math.sqrt(10.0 ** (0.1 * ripple_db) - 1.0)
    k1 = eps / math.sqrt(10.0 ** (0.1 * stop_db) - 1.0)
    k1c = math.sqrt(1.0 - k1 * k1)
    quarter, quarter_c = special.ellipk(k1 * k1), special.ellipk(k1c * k1c)
    m = search(lambda x: degree_error(x, order * quarter / quarter_c), 0.5)
    capk = special.ellipk(m)
    v = search(lambda x: offset_error(x, 1.0 / eps, k1c * k1c), special.ellipk(1.0 - m))
    v0 = capk * v / (order * quarter)
    sv, cv, dv, _ = special.ellipj(v0, 1.0 - m)
    zeros, poles = [], []
    for j in range(1, order, 2):
        s, c, d, _ = special.ellipj(j * capk / order, m)
        zeros.append(1j / (math.sqrt(m) * s))
        poles.append(-(c * d * sv * cv + 1j * s * dv) / (1.0 - (d * sv) ** 2))
    zeros, poles = conjugated(zeros), conjugated(poles)
    gain = (product(-p for p in poles) / product(-z for z in zeros)).real / math.sqrt(1.0 + eps * eps)
    return zeros, poles, gain


def butterworth_prototype(order):
    poles = [-cmath.exp(1j * math.pi * m / (2 * order)) for m in range(-order + 1, order, 2)]
    return [], poles, 1.0


def digital(prototype, f, btype):
    """Prewarped edge, low-pass or high-pass transform, bilinear transform."""
    zeros, poles, gain = prototype
    w = 4.0 * math.tan(math.pi * f / 2.0)
    degree = len(poles) - len(zeros)
    if btype == 'low':
        gain *= w ** degree
        zeros = [w * z for z in zeros]
        poles = [w * p for p in poles]
    else:
        gain *= (product(-z for z in zeros) / product(-p for p in poles)).real
        zeros = [w / z for z in zeros] + [0j] * degree
        poles = [w / p for p in poles]
        degree = 0
    gain *= (product(4.0 - z for z in zeros) / product(4.0 - p for p in poles)).real
    zeros = [(4.0 + z) / (4.0 - z) for z in zeros] + [complex(-1.0)] * degree
    poles = [(4.0 + p) / (4.0 - p) for p in poles]
    return zeros, poles, gain


def upper(roots):
    """One root of each conjugate pair, and the real roots, in order."""
    return [r for r in roots if r.imag > 0.0 or r.imag == 0.0]


def sections(zeros, poles):
    """[(b1, b2, a1, a2)], each pole pair with the zeros nearest to it, the
    poles nearest the unit circle first. Poles come in conjugate pairs;
    zeros in conjugate pairs or as real ones."""
    poles = [p for p in poles if p.imag > 0.0]
    zeros = upper(zeros)
    result = []
    while poles:
        p = min(poles, key=lambda q: abs(1.0 - abs(q)))
        poles.remove(p)
        z1 = min(zeros, key=lambda z: abs(z - p))
        zeros.remove(z1)
        if z1.imag != 0.0:
            b1, b2 = -2.0 * z1.real, z1.real * z1.real + z1.imag * z1.imag
        else:
            z2 = min((z for z in zeros if z.imag == 0.0), key=lambda z: abs(z - p))
            zeros.remove(z2)
            b1, b2 = -(z1.real + z2.real), z1.real * z2.real
        result.append((b1, b2, -2.0 * p.real, p.real * p.real + p.imag * p.imag))
    return result


def elliptic_order(k):
    return 10 if k >= 32 else (8 if k >= 16 else 6)


def butterworth_sections(set_index, k, btype):
    nominal = {1: 4, 2: 3, 3: 2}[set_index]
    if btype == 'high':
        return nominal
    if set_index == 1:
        return 2 if k < 48 else (3 if k < 84 else 4)
    if set_index == 2:
        return 2 if k < 48 else 3
    return nominal


PROTOTYPES = {}


def prototype(set_index, k, btype):
    if set_index == 0:
        order = elliptic_order(k)
        key = ('elliptic', order)
        if key not in PROTOTYPES:
            PROTOTYPES[key] = elliptic_prototype(order, RIPPLE_DB, STOPBAND_DB[order])
    else:
        order = 2 * butterworth_sections(set_index, k, btype)
        key = ('butterworth', order)
        if key not in PROTOTYPES:
            PROTOTYPES[key] = butterworth_prototype(order)
    return PROTOTYPES[key]


def design(set_index, k, btype):
    """(gain, [(b1, b2, a1, a2)])."""
    zeros, poles, gain = digital(prototype(set_index, k, btype), design_freq(k), btype)
    return gain, sections(zeros, poles)


def number(x):
    return repr(float(x))


def write_set(out, set_index, nominal):
    for btype, label in (('low', 'Low'), ('high', 'High')):
        designs = [design(set_index, k, btype) for k in range(ROWS)]
        for what, pick in (('Num', lambda s: (s[0], s[1])), ('Den', lambda s: (s[2], s[3]))):
            out.write(f'const double kSet{set_index}{label}{what}[{ROWS}][{2 * nominal}] = {{\n')
            for gain, secs in designs:
                values = [v for s in secs for v in pick(s)]
                values += [0.0] * (2 * nominal - len(values))
                out.write('    { ' + ', '.join(number(v) for v in values) + ' },\n')
            out.write('};\n')
        out.write(f'const BwDesign kSet{set_index}{label}[{ROWS}] = {{\n')
        for k, (gain, secs) in enumerate(designs):
            out.write(f'    {{ {len(secs)}, kSet{set_index}{label}Num[{k}], kSet{set_index}{label}Den[{k}], '
                      f'{number(gain)} }},\n')
        out.write('};\n')
        out.write(f'const BwDesign* const kSet{set_index}{label}Rows[{ROWS}] = {{\n')
        for k in range(ROWS):
            out.write(f'    &kSet{set_index}{label}[{k}],\n')
        out.write('};\n\n')


def main():
    out = sys.stdout
    out.write('// The band-limiting filters\' design table, written by tools/gen/bw_designs.py:\n'
              '// do not edit by hand. See that script for what the designs are.\n'
              '#include "BwFilterDesigns.h"\n\nnamespace\n{\n\n')
    out.write(f'const float kRowFreqs[{ROWS}] = {{\n')
    for k in range(ROWS):
        out.write(f'    {repr(row_freq(k))}f,\n')
    out.write('};\n\n')
    nominals = [5, 4, 3, 2]
    for set_index, nominal in enumerate(nominals):
        write_set(out, set_index, nominal)
    for set_index, nominal in enumerate(nominals):
        out.write(f'const BwDesignSet kSet{set_index} = {{ {nominal}, {ROWS}, kRowFreqs, kSet{set_index}LowRows, '
                  f'kSet{set_index}HighRows }};\n')
    out.write('\n}  // namespace\n\n')
    out.write('const BwDesignTableEntry kBwFilterDesignTable[kBwNumDesignSets] = {\n'
              '    { "60 dB/oct, 10th order elliptical", &kSet0 },\n'
              '    { "48 dB/oct, 8th order Butterworth", &kSet1 },\n'
              '    { "36 dB/oct, 6th order Butterworth", &kSet2 },\n'
              '    { "24 dB/oct, 4th order Butterworth", &kSet3 },\n'
              '};\n')


if __name__ == '__main__':
    main()
