#!/usr/bin/env python3
"""Independent model of the Rain effect, written from the algorithm text.

Prints the expected values used by rain_test.cpp. Run: python3 rain_reference.py
"""


def s32(x):
    x &= 0xFFFFFFFF
    return x - (1 << 32) if x & 0x80000000 else x


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


class Lcg:
    def __init__(self):
        self.state = 0

    def draw(self):
        self.state = (self.state * 1103515245 + 12345) & 0xFFFFFFFF
        return self.state


def slope(d):
    t = (d >> 15) & 0xFF
    e = t * t if t < 128 else -(256 - t) ** 2
    b = e & 0xFF
    return b - 256 if b >= 128 else b


class Rain:
    def __init__(self):
        self.rnd = Lcg()
        self.random_rain = 1
        self.wave_speed = 2
        self.density = 8

    def reset_shower(self):
        self.counter = 0
        self.phase = 0
        self.step = 0
        self.peak = 1
        self.intensity = 1
        self.amp = 0
        self.prob = 0

    def start(self, w, h):
        self.reset_shower()
        self.w, self.h = w, h
        self.gw, self.gh = w // 2 + 1, h // 2 + 1
        n = self.gw * self.gh
        self.cur = [0] * n
        self.prev = [0] * n
        self.scr = [0] * n
        self.dmap = [(0, 0)] * n

    def amplitude(self):
        return s32((-2 - (self.rnd.draw() >> 28)) << 16)

    def drop(self, a):
        gx = self.rnd.draw() % (self.gw - 4) + 2
        gy = self.rnd.draw() % (self.gh - 4) + 2
        for g in (self.cur, self.prev):
            for dy in (-1, 0, 1):
                for dx in (-1, 0, 1):
                    k = abs(dx) + abs(dy)
                    v = a if k == 0 else (tdiv(a, 2) if k == 1 else tdiv(a, 4))
                    g[(gy + dy) * self.gw + gx + dx] = v

    def showers(self):
        r = self.rnd
        if self.counter == 0:
            p = self.phase
            if p == 0:
                x = r.draw() >> 23
                self.phase, self.counter, self.prob = 1, x + 100, 0
                self.step = 0xFFFFFF // (x + 100)
                self.amp = self.amplitude()
                self.peak = 2 << (r.draw() >> 30)
            elif p == 1:
                self.phase, self.counter = 2, 16 * self.peak - 16
                self.prob, self.intensity, self.step = 0xFFFFFF, 1, 1
            elif p == 2:
                self.phase, self.counter, self.step = 3, (r.draw() >> 22) + 1000, 0
            elif p == 3:
                self.phase, self.counter, self.step = 4, 16 * self.peak - 16, -1
            elif p == 4:
                x = r.draw() >> 24
                self.phase, self.counter = 5, x + 60
                self.step = -(self.prob // (x + 60))
            else:
                self.phase, self.counter, self.prob = 0, (r.draw() >> 23) + 500, 0
        if self.phase in (1, 5):
            if (r.draw() >> 8) < self.prob:
                self.drop(self.amp)
            self.prob = (self.prob + self.step) & 0xFFFFFFFF
        elif self.phase in (2, 3, 4):
            for _ in range(tdiv(self.intensity, 16)):
                self.drop(self.amp)
            self.intensity += self.step
        self.counter -= 1

    def sim_step(self):
        gw, gh, c, p, s = self.gw, self.gh, self.cur, self.prev, self.scr
        for gy in range(1, gh - 1):
            for gx in range(1, gw - 1):
                i = gy * gw + gx
                v = s32(c[i] - p[i])
                s8 = sum(c[i + dy * gw + dx] for dy in (-1, 0, 1) for dx in (-1, 0, 1) if dx or dy)
                s[i] = s32(c[i] + v + (s32(s8 - 9 * c[i]) >> 3) - (v >> 16))
        for gy in range(1, gh - 1):
            for gx in range(1, gw - 1):
                i = gy * gw + gx
                p[i] = s32(s[i - gw] + s[i + gw] + s[i - 1] + s[i + 1] + 60 * s[i]) >> 6
        self.cur, self.prev = p, c

    def simulate(self):
        if self.random_rain:
            self.showers()
        else:
            self.amp = self.amplitude()
            for _ in range(min(max(self.density, 1), 100)):
                self.drop(self.amp)
        for _ in range(min(max(self.wave_speed, 1), 10)):
            self.sim_step()
        gw = self.gw
        for gy in range(self.gh - 1):
            for gx in range(gw - 1):
                i = gy * gw + gx
                self.dmap[i] = (slope(s32(self.cur[i] - self.cur[i + 1])),
                                slope(s32(self.cur[i] - self.cur[i + gw])))

    def render(self, area=None):
        """Source pixel of every output pixel (identity where copied)."""
        w, h, gw = self.w, self.h, self.gw
        src = {(x, y): (x, y) for x in range(w) for y in range(h)}
        for y in range(0, h - 1, 2):
            for x in range(0, w - 1, 2):
                if area:
                    l, t, r, b = area
                    r0 = h - b
                    if not (l <= x <= r and r0 <= y <= r0 + (b - t)):
                        continue
                e = self.dmap[(y // 2) * gw + x // 2]
                rt = self.dmap[(y // 2) * gw + x // 2 + 1]
                bl = self.dmap[(y // 2 + 1) * gw + x // 2]
                sx0 = min(max(x + e[0], 0), w - 1)
                sy0 = min(max(y + e[1], 0), h - 1)
                sx1 = min(max(x + 1 + tdiv(e[0] + rt[0], 2), 0), w - 1)
                sy1 = min(max(y + 1 + tdiv(e[1] + bl[1], 2), 0), h - 1)
                src[(x, y)] = (sx0, sy0)
                src[(x + 1, y)] = (sx1, sy0)
                src[(x, y + 1)] = (sx0, sy1)
                src[(x + 1, y + 1)] = (sx1, sy1)
        return src

    def frame(self):
        self.simulate()
        return self.render()


def moved(src):
    return sorted((k, v) for k, v in src.items() if k != v)


def cpp_moves(src):
    return ", ".join("{%d, %d, %d, %d}" % (k[0], k[1], v[0], v[1]) for k, v in moved(src))


def shower_tuple(r):
    return (r.counter, r.phase, r.step, r.peak, r.intensity, r.amp, r.prob)


if __name__ == "__main__":
    print("== smallest frame: 8x8, fixed, Density 3, WaveSpeed 1, one frame")
    r = Rain(); r.random_rain = 0; r.density = 3; r.wave_speed = 1
    r.start(8, 8)
    src = r.frame()
    print("generator", r.rnd.state)
    print("grid", r.cur)
    print("moves", cpp_moves(src))

    print("== flat water: 17x13, fixed, Density 1, WaveSpeed 1, one frame")
    r = Rain(); r.random_rain = 0; r.density = 1; r.wave_speed = 1
    r.start(17, 13)
    src = r.frame()
    print("moves", cpp_moves(src))

    print("== area: 24x20, fixed, Density 20, WaveSpeed 3, 3 frames then area (5,4,14,12)")
    r = Rain(); r.random_rain = 0; r.density = 20; r.wave_speed = 3
    r.start(24, 20)
    for _ in range(3):
        r.frame()
    r.simulate()
    area = (5, 4, 14, 12)
    src = r.render(area)
    print("moves", cpp_moves(src))
    edge_x = [k for k, v in moved(src) if k[0] in (14, 15)]
    edge_y = [k for k, v in moved(src) if k[1] in (16, 17)]
    print("right-edge block pixels moved", len(edge_x), "lower-edge", len(edge_y))
    full = r.render()
    outside = [k for k, v in moved(full) if k not in dict(moved(src))]
    print("pixels the whole frame would move outside the area", len(outside))

    print("== showers: 8x8, random, WaveSpeed 1")
    r = Rain(); r.wave_speed = 1
    r.start(8, 8)
    last = None
    n = 0
    while True:
        n += 1
        r.simulate()
        if r.phase != last:
            print("frame", n, shower_tuple(r))
            if last == 5:
                break
            last = r.phase
        if n == 1:
            print("after frame 1 generator", r.rnd.state)
    print("generator after frame", n, r.rnd.state)

    print("== reset: 8x8 random, 150 frames, RandomRain off and on, 1 frame")
    r = Rain(); r.wave_speed = 1
    r.start(8, 8)
    for _ in range(150):
        r.simulate()
    print("before toggle", shower_tuple(r))
    r.reset_shower()
    r.simulate()
    print("after", shower_tuple(r), "generator", r.rnd.state)
