#!/usr/bin/env python3
"""A COM client in Python: the automation statistics object of TallyDispatch.so, late-bound by
name through kwcom (register the server first: kwregsvr TallyDispatch.so). The numbers of the
command line go in; the mean comes out, or the server's own error when there is none.

    PYTHONPATH=build/python python3 estadistica_cliente.py NUMBER...
"""
import sys

import kwcom


def main(numbers):
    estadistica = kwcom.Dispatch("TallyDispatch.AutoEstadistica")
    for n in numbers:
        estadistica.Inserta(int(n))
    try:
        print("media", estadistica.Media())
    except kwcom.ComError as e:
        print(f"{e.source}: {e.description}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
