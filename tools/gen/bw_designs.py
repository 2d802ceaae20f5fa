#!/usr/bin/python3
"""Writes rest/BwFilterDesigns.cpp: the band-limiting filters' design table.

Four sets of 147 rows, one row per semitone of normalised frequency
2^(k/12) / 4800 (1 = half the sample rate), each row a low-pass and a
high-pass design as second-order sections. Set 0 is elliptic with 0.1 dB of
passband ripple, its passband edge at the row frequency: 10th order (5
sections) with 90 dB of stopband from row 32 up, 8th order below (rows 16 to
31, about 42 dB) and 6th order in rows 0 to 15 (about 19 dB). Sets 1 to 3
are Butterworth designs of 8th, 6th and 4th order (-3 dB at the row
frequency); the low-pass rows of sets 1 and 2 have fewer sections low down.

Needs SciPy (Debian: python3-scipy). Run from the top folder:
    /usr/bin/python3 tools/gen/bw_designs.py > rest/BwFilterDesigns.cpp
"""
import sys

import numpy as np
from scipy import signal

ROWS = 147
RIPPLE_DB = 0.1


def row_freq(k):
    return float(np.float32(2.0 ** (k / 12.0) / 4800.0))


# Stopband attenuation by order: 10th order holds 90 dB from 1.3 times the row
# frequency (0.78 times for the high-pass); the lower orders of the lowest
# rows hold about 42 and 19 dB there.
STOPBAND_DB = {10: 90.0, 8: 42.0, 6: 19.0}


def elliptic(order, f, btype):
    return signal.ellip(order, RIPPLE_DB, STOPBAND_DB[order], f, btype=btype, output='sos')


def normalised(sos):
    """(gain, [(b1, b2, a1, a2)]) with each numerator's b0 taken into the gain;
    the section with its poles nearest the unit circle first."""
    gain = 1.0
    sections = []
    for b0, b1, b2, a0, a1, a2 in sos:
        gain *= b0 / a0
        sections.append((b1 / b0, b2 / b0, a1 / a0, a2 / a0))
    sections.sort(key=lambda s: -s[3])
    return gain, sections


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


def design(set_index, k, btype):
    f = row_freq(k)
    if set_index == 0:
        return normalised(elliptic(elliptic_order(k), f, btype))
    sections = butterworth_sections(set_index, k, btype)
    return normalised(signal.butter(2 * sections, f, btype=btype, output='sos'))


def number(x):
    return repr(float(x))


def write_set(out, set_index, nominal):
    for btype, label in (('low', 'Low'), ('high', 'High')):
        designs = [design(set_index, k, btype) for k in range(ROWS)]
        for what, pick in (('Num', lambda s: (s[0], s[1])), ('Den', lambda s: (s[2], s[3]))):
            out.write(f'const double kSet{set_index}{label}{what}[{ROWS}][{2 * nominal}] = {{\n')
            for gain, sections in designs:
                values = [v for s in sections for v in pick(s)]
                values += [0.0] * (2 * nominal - len(values))
                out.write('    { ' + ', '.join(number(v) for v in values) + ' },\n')
            out.write('};\n')
        out.write(f'const BwDesign kSet{set_index}{label}[{ROWS}] = {{\n')
        for k, (gain, sections) in enumerate(designs):
            out.write(f'    {{ {len(sections)}, kSet{set_index}{label}Num[{k}], kSet{set_index}{label}Den[{k}], '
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
