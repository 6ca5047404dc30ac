#!/usr/bin/env python3
"""Side-by-side check of a drainage curve against a reference curve.

usage: bench/drainage_check.py OURS.tsv REFERENCE.tsv

Both files hold columns Sw, Pc (Pa), krw, kro, RI ('#' lines and a header
line of names are skipped). Prints the figures read off both curves by
linear interpolation in Sw, the difference and whether it is within the
goal: Pc at Sw 0.8/0.5/0.3 within 10 %, krw and kro at Sw 0.5/0.3 within
0.05, RI at Sw 0.5 within 20 %, the Sw where krw = kro within 0.05.
"""
import sys


def read_curve(path):
    rows = []
    with open(path) as stream:
        for line in stream:
            fields = line.split()
            if not fields or line.startswith('#'):
                continue
            try:
                rows.append([float(value) for value in fields[:5]])
            except ValueError:
                continue  # the header line
    return rows


def at(rows, sw, column):
    for high, low in zip(rows, rows[1:]):
        if high[0] >= sw >= low[0]:
            share = 0.0 if high[0] == low[0] else (high[0] - sw) / (high[0] - low[0])
            return high[column] + share * (low[column] - high[column])
    return None


def crossover(rows):
    for high, low in zip(rows, rows[1:]):
        before, after = high[2] - high[3], low[2] - low[3]
        if before > 0 >= after:
            return high[0] + before / (before - after) * (low[0] - high[0])
    return None


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[2])
    ours, reference = read_curve(sys.argv[1]), read_curve(sys.argv[2])
    checks = [(f'Pc at Sw {sw}', lambda r, sw=sw: at(r, sw, 1), 'relative', 0.10) for sw in (0.8, 0.5, 0.3)]
    for sw in (0.5, 0.3):
        checks.append((f'krw at Sw {sw}', lambda r, sw=sw: at(r, sw, 2), 'absolute', 0.05))
        checks.append((f'kro at Sw {sw}', lambda r, sw=sw: at(r, sw, 3), 'absolute', 0.05))
    checks.append(('RI at Sw 0.5', lambda r: at(r, 0.5, 4), 'relative', 0.20))
    checks.append(('Sw at krw = kro', crossover, 'absolute', 0.05))
    print(f'{"figure":18} {"ours":>10} {"reference":>10} {"difference":>11}  goal')
    met = 0
    for name, figure, kind, goal in checks:
        mine, theirs = figure(ours), figure(reference)
        if mine is None or theirs is None:
            print(f'{name:18} {mine!s:>10} {theirs!s:>10} {"":>11}  not reached')
            continue
        difference = (mine - theirs) / theirs if kind == 'relative' else mine - theirs
        within = abs(difference) <= goal
        met += within
        shown = f'{difference * 100:+.1f} %' if kind == 'relative' else f'{difference:+.3f}'
        print(f'{name:18} {mine:10.4g} {theirs:10.4g} {shown:>11}  {"met" if within else "missed"}')
    print(f'{met} of {len(checks)} goals met')


if __name__ == '__main__':
    main()
