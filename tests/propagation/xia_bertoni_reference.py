#!/usr/bin/env python3
"""Independent evaluation of the Xia-Bertoni urban path-gain formulas over hand-made profiles.

Prints the expected gains of the case table in xia_bertoni_test.cpp. Each case: planar
distance R [m], station antenna height over its cell [m], user antenna height [m], the profile
heights [m] and building flags (entry 0 = station's cell, last = user's cell), averaging mode.
Station and user antenna gains are 1.
"""
import math

FREQ = 2.0e9
LAMBDA = 299792458.0 / FREQ
RMAX = 1500.0
TOL = 0.95
A, B = 5.5225, 1.8
C0, F0 = 32.2, 35.1
INDOOR = 15.8493192


def regime(hTx, hB):
    if hTx > hB and hB / hTx < TOL:
        return "above"
    if hTx < hB and hTx / hB < TOL:
        return "below"
    return "near"


def free_space(R, hTx, hB):
    l = LAMBDA / (4 * math.pi * R)
    return l * l if regime(hTx, hB) == "above" else 2 * l * l


def far(R):
    return 1.0 / math.pow(10.0, (C0 + F0 * math.log10(R)) * 0.1)


def gain(R, ztx, zrx, h, b, geometric=True, terrain=True):
    R = max(R, 1.0)
    if R > RMAX:
        return far(R), {}
    if not terrain:
        return free_space(R, ztx, 0.0), {}
    n = len(h)
    opens = [i for i in range(n) if not b[i]]
    h0 = h[opens[0]] if opens else h[0]
    h1 = h[opens[-1]] if opens else h[n - 1]
    indoor = b[n - 1] and zrx <= h[n - 1] - h1
    s = (h1 - h0) / (n - 1) if n > 1 else 0.0
    hTx = h[0] - h0 + ztx
    hRx = zrx
    # Walk the cells with the counters of the model.
    inside = bool(b[0])
    run_cells, excess_sum, means = 0, 0.0, []
    street_run, street_cells = 0, 0
    streets = 0 if b[0] else 1
    street_runs_closed = []  # factors of the geometric product
    for i in range(n):
        e = h[i] - i * s - h0
        e = e if e > 0 else 0.0
        if inside and b[i]:
            excess_sum += e
            run_cells += 1
        elif inside:
            if excess_sum > 0:
                means.append(excess_sum / run_cells)
                streets += 1
                street_run += 1
                street_cells += 1
            else:
                street_run += run_cells + 1
                street_cells += run_cells + 1
            excess_sum, run_cells, inside = 0.0, 0, False
        elif b[i]:
            excess_sum += e
            run_cells = 1
            street_runs_closed.append(street_run)
            street_run = 0
            inside = True
        else:
            street_run += 1
            street_cells += 1
    runs_n = len(means)
    hB = sum(means) / runs_n if runs_n else 0.0
    d = R / runs_n if runs_n else R
    if streets == 0:
        w = 0.0
    elif geometric:
        logs = sum(math.log(c) for c in street_runs_closed)
        w = (R / n) * math.exp(logs / streets)
    else:
        w = (street_cells * R) / (n * streets)
    dhTx, dhRx = abs(hTx - hB), abs(hRx - hB)
    info = dict(hB=hB, d=d, w=w, hTx=hTx, regime=regime(hTx, hB), indoor=indoor)
    L = free_space(R, hTx, hB)
    if not (w == 0 or d == R):
        r = math.sqrt(dhRx ** 2 + w ** 2 / 4)
        theta = max(math.atan(2 * dhRx / w), 0.01)
        t = 1 / theta - 1 / (2 * math.pi + theta)
        rts = LAMBDA / (2 * math.pi ** 2 * r) * t * t
        reg = regime(hTx, hB)
        if reg == "above":
            ms = A * ((dhTx / R) * math.sqrt(d / LAMBDA)) ** B
        elif reg == "below":
            q = d / (2 * math.pi * (R - d))
            rho = math.sqrt(dhTx ** 2 + d ** 2)
            phi = -math.atan2(dhTx, d)
            t2 = 1 / phi - 1 / (2 * math.pi + phi)
            ms = q * q * LAMBDA / rho * t2 * t2
        else:
            ms = d * d / (R * R)
        L = L * rts * ms
    if indoor:
        L = L / INDOOR
    return L, info


F, T = 0, 1
CASES = [
    # name, R, station z, user z, heights, flags, geometric
    ("no building", 200.0, 30.0, 1.5, [0, 0, 0, 0, 0], [F, F, F, F, F], True),
    ("one building run", 200.0, 30.0, 1.5, [0, 10, 12, 0, 0], [F, T, T, F, F], True),
    ("two runs above", 400.0, 30.0, 1.5, [0, 0, 12, 14, 0, 0, 10, 0, 0, 0],
     [F, F, T, T, F, F, T, F, F, F], True),
    ("three runs above arithmetic", 400.0, 30.0, 1.5, [0, 0, 12, 14, 0, 0, 10, 0, 16, 0],
     [F, F, T, T, F, F, T, F, T, F], False),
    ("two runs below", 300.0, 5.0, 1.5, [0, 20, 20, 0, 25, 0, 0, 0], [F, T, T, F, T, F, F, F], True),
    ("two runs near roof", 300.0, 20.5, 1.5, [0, 20, 20, 0, 22, 0, 0, 0], [F, T, T, F, T, F, F, F], True),
    ("street runs 3 and 2 with three runs", 450.0, 30.0, 1.5, [0, 0, 0, 15, 0, 9, 9, 0, 0],
     [F, F, F, T, F, T, T, F, F], True),
    ("open run at the end ignored", 400.0, 30.0, 1.5, [0, 12, 0, 10, 0, 30, 30],
     [F, T, F, T, F, T, T], True),
    ("run below street level is street", 400.0, 30.0, 1.5, [5, 12, 5, 3, 5, 11, 5, 5],
     [F, T, F, T, F, T, F, F], True),
    ("sloped street", 500.0, 25.0, 1.5, [10, 30, 12, 13, 35, 15, 16, 17, 18],
     [F, T, F, F, T, F, F, F, F], True),
    ("station on a roof", 350.0, 5.0, 1.5, [20, 20, 2, 18, 3, 19, 4, 5],
     [T, T, F, T, F, T, F, F], True),
    ("indoor at threshold", 300.0, 30.0, 12.0, [0, 15, 0, 14, 0, 12], [F, T, F, T, F, T], True),
    ("indoor just above threshold", 300.0, 30.0, 12.000001, [0, 15, 0, 14, 0, 12],
     [F, T, F, T, F, T], True),
    ("angle clamp at roof height", 300.0, 30.0, 12.0, [0, 12, 0, 12, 0, 0], [F, T, F, T, F, F], True),
    ("no open cell", 300.0, 30.0, 1.5, [10, 12, 14], [T, T, T], True),
    ("at the maximum radius", 1500.0, 30.0, 1.5, [0, 12, 0, 14, 0, 0], [F, T, F, T, F, F], True),
    ("just beyond the maximum radius", 1500.0000001, 30.0, 12.0, [0, 12, 0, 14, 0, 15],
     [F, T, F, T, F, T], True),
]

if __name__ == "__main__":
    for name, R, ztx, zrx, h, b, geo in CASES:
        g, info = gain(R, ztx, zrx, h, b, geo)
        print(f'{{"{name}", {g:.17g}}},  // {info}')
    print("no terrain, z 30:", repr(gain(200.0, 30.0, 1.5, [], [], True, terrain=False)[0]))
    print("no terrain, z 0:", repr(gain(200.0, 0.0, 1.5, [], [], True, terrain=False)[0]))
    print("distance 0.2 no terrain:", repr(gain(0.2, 30.0, 1.5, [], [], True, terrain=False)[0]))
    # Many building runs: the product of the street runs (3 each) overflows a double.
    n_runs = 700
    h = [0.0, 0.0, 0.0]
    b = [F, F, F]
    for _ in range(n_runs):
        h += [10.0, 0.0, 0.0, 0.0]
        b += [T, F, F, F]
    g, info = gain(1400.0, 30.0, 1.5, h, b, True)
    print("many runs:", len(h), repr(g), info)
