#!/usr/bin/env python3
"""Independent model of the Aging passes, used to work out expected bytes for
aging_test.cpp. Written from the algorithm description, not from the C++."""

M32 = 0xFFFFFFFF


class Rnd:
    def __init__(self, state=0):
        self.state = state
        self.count = 0

    def __call__(self):
        self.state = (self.state * 1103515245 + 12345) & M32
        self.count += 1
        return self.state


def signed(v):
    return v - (1 << 32) if v & 0x80000000 else v


class Aging:
    def __init__(self, w, h, **params):
        self.w, self.h = w, h
        self.p = dict(movie=1, mc=1, scr=1, pits=1, dust=1, rdust=1, rdustd=1, adust=0, rpits=1, rpitsd=1,
                      apits=0, maxs=2, sh=1600, dd=1, dct=2, pd=1, pct=2, dcol=0x10101010, pcol=0xC0C0C0C0)
        self.p.update(params)
        self.rnd = Rnd()
        self.slots = [[0, 0, 0, 0] for _ in range(100)]  # life, pos, drift, start
        self.unit = max(1, w * h // 30720)
        self.dburst = 0
        self.pburst = 0

    def frame(self, src, stride):
        """src: bytes of a bottom-up frame; returns the output bytes."""
        dst = bytearray(src)
        w, h, p, rnd = self.w, self.h, self.p, self.rnd

        def px(x, y):
            return y * stride + x * 3

        if p['mc']:
            for y in range(h):
                for x in range(w):
                    o = px(x, y)
                    b0, b1, b2 = src[o], src[o + 1], src[o + 2]
                    m = p['movie']
                    if m == 2:
                        t = [b0] * 3
                    elif m == 4:
                        t = [b1] * 3
                    elif m == 8:
                        t = [b2] * 3
                    elif m == 16:
                        t = [(b2 * 28 + b1 * 61 + b0 * 11) // 100] * 3
                    else:
                        t = [b0, b1, b2]
                    r = rnd()
                    for k in range(3):
                        dst[o + k] = t[k] - (t[k] >> 2) + 24 + (16 if r >> (12 + 8 * k) & 1 else 0)
        if p['scr']:
            P = 0
            for i in range(p['maxs']):
                s = self.slots[i]
                if s[0] == 0:
                    if rnd() & 0xF0000000:
                        continue
                    s[0] = (rnd() >> 27) + 2
                    s[1] = rnd() % (w * 256)
                    s[2] = signed(rnd()) >> 23
                    s[3] = rnd() % (h - 1) + 1 if h > 1 else 1
                    continue
                s[1] += s[2]
                if s[1] < 0 or s[1] >= w * 256:
                    s[0] = 0
                    break
                so = s[3]
                s[3] = 0
                s[0] -= 1
                L = p['sh'] if s[0] > 0 else rnd() % h
                y = rnd() % h
                cnt = L - so if y - so + L <= h else h - y
                col = s[1] >> 8
                for k in range(max(cnt, 0)):
                    o = px(col, y + k)
                    P = (P & 0xFFFFFF00) | dst[o + 2]
                    c = (P & 0xFEFEFF) + 0x202020
                    e = c & 0x1010100
                    P = ((e - (e >> 8)) | c) & M32
                    dst[o], dst[o + 1], dst[o + 2] = P & 255, (P >> 8) & 255, (P >> 16) & 255

        def paint(x, y, c):
            o = px(x, y)
            dst[o], dst[o + 1], dst[o + 2] = (c >> 16) & 255, (c >> 8) & 255, c & 255

        if p['pits']:
            c = {1: None, 2: 0xC0C0C0C0, 4: p['pcol']}.get(p['pct'], 0xC0C0C0C0)
            if c is None:
                c = rnd() % 0xFFFFFFFF
            u2 = 2 * self.unit
            if p['rpits']:
                n = rnd() % u2
                if self.pburst:
                    n += u2
                    self.pburst -= 1
                elif rnd() & 0xF8000000 == 0:
                    self.pburst = (rnd() >> 28) + 20
                c = 0xC0C0C0
            elif not p['apits']:
                if self.pburst:
                    n = u2 + rnd() % u2
                    self.pburst -= 1
                else:
                    n = rnd() % u2 if p['rpitsd'] else p['pd'] * 10
                    if rnd() & 0xF8000000 == 0:
                        self.pburst = (rnd() >> 28) + 20
            else:
                n = u2 + rnd() % u2 if p['rpitsd'] else p['pd'] * 10
            for _ in range(n):
                x = rnd() % (w - 1)
                y = rnd() % (h - 1)
                ln = rnd() >> 28
                for _ in range(ln):
                    x += rnd() % 3 - 1
                    y += rnd() % 3 - 1
                    if not (0 <= x < w and 0 <= y < h):
                        break
                    paint(x, y, c)
        if p['dust']:
            c = {1: None, 2: 0x10101010, 4: p['dcol']}.get(p['dct'], 0x10101010)
            if c is None:
                c = rnd() % 0xFFFFFFFF
            n = None
            if p['rdust']:
                r = rnd()
                if self.dburst == 0:
                    if r & 0xF0000000 == 0:
                        self.dburst = rnd() >> 29
                else:
                    n = (r >> 27) + 4 * self.unit
                    c = 0x101010
                    self.dburst -= 1
            else:
                if not p['adust'] and self.dburst == 0:
                    if rnd() & 0xF0000000 == 0:
                        self.dburst = rnd() >> 29
                else:
                    n = (rnd() >> 27) + 4 * self.unit if p['rdustd'] else p['dd'] * 10
                    if not p['adust']:
                        self.dburst -= 1
            for _ in range(n or 0):
                x = rnd() % w
                y = rnd() % h
                d = rnd() >> 29
                ln = rnd() % self.unit + 5
                for _ in range(ln):
                    paint(x, y, c)
                    # direction tables are all 0: the grain stays put
                    d = (d - 1 + rnd() % 3) & 7
        return bytes(dst)


def pattern(n):
    return bytes((i * 37 + 11) & 255 for i in range(n))


if __name__ == '__main__':
    import sys
    which = sys.argv[1] if len(sys.argv) > 1 else 'all'
    if which == 'luma':
        a = Aging(2, 2, movie=16, scr=0, pits=0, dust=0)
        print(a.frame(bytes([255] * 16), 8).hex())
    if which == 'black':
        a = Aging(2, 2, movie=1, scr=0, pits=0, dust=0)
        print(a.frame(bytes(16), 8).hex())
    if which == 'defaults':
        # 6 x 5 frame, stride 20, all passes with the defaults but more scratches.
        a = Aging(6, 5, maxs=100, sh=5)
        src = pattern(100)
        for f in range(4):
            print(f, a.frame(src, 20).hex(), a.rnd.state)
    if which == 'alwaysdust':
        a = Aging(4, 4, mc=0, scr=0, pits=0, rdust=0, adust=1, rdustd=0, dd=1, dct=4, dcol=0x0000FF)
        for f in range(3):
            out = a.frame(bytes(48), 12)
            print(f, out.hex(), a.rnd.count)
    if which == 'burstdust':
        a = Aging(4, 4, mc=0, scr=0, pits=0, rdust=0, adust=0, rdustd=0, dd=1, dct=4, dcol=0x0000FF)
        for f in range(10):
            out = a.frame(bytes(48), 12)
            print(f, sum(1 for i in range(0, 48, 12) for j in range(i, i + 12, 3) if out[j + 2]), a.dburst)
