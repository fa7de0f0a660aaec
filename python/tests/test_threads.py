"""Frames let go of the GIL, so effects run side by side on threads."""

import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import kaleidos
from conftest import clip, picture


def test_other_threads_run_while_a_frame_is_processed():
    frame = picture(720, 1280)
    fx = kaleidos.Lens(refraction=120)
    fx(frame)
    counter = [0]
    stop = threading.Event()

    def count():
        while not stop.is_set():
            counter[0] += 1
            time.sleep(0)

    old = sys.getswitchinterval()
    # With a switch interval this long the interpreter never takes the GIL
    # from a thread: the counter moves only while a frame lets go of it.
    sys.setswitchinterval(100)
    counting = threading.Thread(target=count)
    try:
        counting.start()
        moved = 0
        for _ in range(20):
            before = counter[0]
            fx(frame)
            moved += counter[0] - before
    finally:
        stop.set()
        counting.join()
        sys.setswitchinterval(old)
    assert moved > 0


def test_effects_on_threads_give_their_sequential_bytes():
    frames = clip(6, 60, 80)
    names = kaleidos.effects()
    expected = {}
    for name in names:
        fx = kaleidos.Effect(name)
        expected[name] = [fx(f) for f in frames]

    def run(name):
        fx = kaleidos.Effect(name)
        return name, [fx(f) for f in frames]

    with ThreadPoolExecutor(len(names)) as pool:
        for _ in range(3):
            for name, outs in pool.map(run, names):
                for n, out in enumerate(outs):
                    np.testing.assert_array_equal(out, expected[name][n], err_msg=f"{name} frame {n}")


def test_one_effect_shared_by_threads():
    # Calls on one effect wait for each other; parameters are read and put
    # meanwhile from another thread.
    frame = picture(90, 120)
    fx = kaleidos.Lens(refraction=40)
    expected = kaleidos.Lens(refraction=40)(frame)

    def work(_):
        return fx(frame)

    def touch():
        for _ in range(500):
            fx.refraction = fx.refraction

    toucher = threading.Thread(target=touch)
    toucher.start()
    with ThreadPoolExecutor(4) as pool:
        outs = list(pool.map(work, range(40)))
    toucher.join()
    for out in outs:
        np.testing.assert_array_equal(out, expected)


def test_the_thread_cap_keeps_the_bytes():
    frame = picture(200, 300)
    expected = {name: kaleidos.Effect(name)(frame) for name in ("lens", "maze")}
    try:
        for count in (1, 3):
            kaleidos.set_max_threads(count)
            for name, out in expected.items():
                np.testing.assert_array_equal(kaleidos.Effect(name)(frame), out, err_msg=f"{name} at {count}")
        with pytest.raises(ValueError):
            kaleidos.set_max_threads(-1)
    finally:
        kaleidos.set_max_threads(0)
