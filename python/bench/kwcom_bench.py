#!/usr/bin/env python3
"""What a call from Python costs: Inserta(4) on TallyDispatch.AutoEstadistica three ways in one
run -- the raw ctypes call of the function-table slot, kwcom's early-bound call through the same
slot, and kwcom's late-bound call through IDispatch -- so the two kwcom figures can be read
against the floor that ctypes itself sets.

Run by `make bench` from build-release/bench/, where the build writes it; by hand:
    python3 python/bench/kwcom_bench.py [BIN_DIR]      (BIN_DIR: the build's bin/, with kwregsvr)
The servers are registered in a registry file of the run's own.
"""
import ctypes
import os
import subprocess
import sys
import tempfile
import timeit

HERE = os.path.dirname(os.path.abspath(__file__))
BIN = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "bin"))
IID_IAutoEstadistica = "{5E70E826-9D3D-11D3-A0A9-0000B0DF8189}"
INSERTA_SLOT = 7  # after the seven of IDispatch


def per_call_us(fn, rounds=7, number=20000):
    """The best of `rounds` timings of `number` calls, in microseconds per call."""
    return min(timeit.repeat(fn, number=number, repeat=rounds)) / number * 1e6


def main():
    tmp = tempfile.TemporaryDirectory()
    os.environ["KW_REGISTRY"] = os.path.join(tmp.name, "registry.reg")
    os.environ.setdefault("KW_COM_LIBRARY", os.path.join(BIN, "libkwcom.so"))
    subprocess.run([os.path.join(BIN, "kwregsvr"), os.path.join(BIN, "TallyDispatch.so")], check=True,
                   stdout=subprocess.DEVNULL)
    sys.path.insert(0, os.path.join(BIN, "..", "python"))
    import kwcom

    late = kwcom.Dispatch("TallyDispatch.AutoEstadistica")
    early = kwcom.CreateObject("TallyDispatch.AutoEstadistica", IID_IAutoEstadistica)
    ptr = early._ptr
    vtable = ctypes.cast(ptr, ctypes.POINTER(ctypes.POINTER(ctypes.c_void_p))).contents
    raw = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p, ctypes.c_int32)(vtable[INSERTA_SLOT])

    figures = [
        ("raw ctypes slot call", lambda: raw(ptr, 4)),
        ("kwcom early-bound (CreateObject)", lambda: early.Inserta(4)),
        ("kwcom late-bound (Dispatch)", lambda: late.Inserta(4)),
    ]
    print(f"Inserta(4) on TallyDispatch.AutoEstadistica, Python {sys.version.split()[0]}")
    for name, fn in figures:
        fn()
        print(f"  {name:34s} {per_call_us(fn):7.3f} us/call")


if __name__ == "__main__":
    main()
