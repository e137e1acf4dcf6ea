"""kwcom against the registered statistics servers and the probe server: late-bound calls by
name, properties as attributes, early-bound calls through the function table, and failures as
ComError. Needs KW_TEST_BIN (the build's bin/) and KW_TEST_PROBE (the probe server)."""
import os
import subprocess
import tempfile
import threading
import unittest

_tmp = tempfile.TemporaryDirectory()
os.environ["KW_REGISTRY"] = os.path.join(_tmp.name, "registry.reg")
BIN = os.environ["KW_TEST_BIN"]
for module in ("TallyDispatch.so", "TallyHost.so", os.environ["KW_TEST_PROBE"]):
    subprocess.run([os.path.join(BIN, "kwregsvr"), os.path.join(BIN, module)], check=True, stdout=subprocess.DEVNULL)

import kwcom  # noqa: E402  (the registry above must be in place first)

E_UNEXPECTED = -0x7FFF0001
DISP_E_UNKNOWNNAME = -0x7FFDFFFA
DISP_E_TYPEMISMATCH = -0x7FFDFFFB
DISP_E_OVERFLOW = -0x7FFDFFF6
IID_IEstadistica = "{04358C46-9CDD-11D3-924B-00C0DF803B5F}"
IID_IAutoEstadistica = "{5E70E826-9D3D-11D3-A0A9-0000B0DF8189}"
IID_IProbe = "{3D2B6A71-8E1C-4B5F-9A47-1C6E0F2D8B90}"

# Each sequence: values inserted ("R" resets), then Maximo, Minimo, Media (None: no mean).
SEQUENCES = [
    ([], 0, 0, None),
    ([5, -3, 10], 10, -3, 4),
    ([-7, 2], 2, -7, -2),
    ([-4], -4, -4, -4),
    ([3, 3], 3, 3, 3),
    ([8, -1, "R"], 0, 0, None),
    ([8, "R", 9], 9, 9, 9),
    ([2147483647, 1], 2147483647, 1, -1073741824),
]


def run(o, steps):
    for s in steps:
        o.Reinicia() if s == "R" else o.Inserta(s)


class LateBound(unittest.TestCase):
    def test_the_statistics_by_name(self):
        o = kwcom.Dispatch("TallyDispatch.AutoEstadistica")
        o.Inserta(4)
        o.inserta("6")
        self.assertEqual((o.Maximo(), o.Minimo(), o.Media()), (6, 4, 5))

    def test_sequences_give_the_same_values_both_ways(self):
        for steps, maximo, minimo, media in SEQUENCES:
            for o in (kwcom.Dispatch("TallyDispatch.AutoEstadistica"),
                      kwcom.CreateObject("TallyDispatch.AutoEstadistica", IID_IAutoEstadistica)):
                with self.subTest(steps=steps, object=o):
                    run(o, steps)
                    self.assertEqual((o.Maximo(), o.Minimo()), (maximo, minimo))
                    if media is None:
                        with self.assertRaises(kwcom.ComError) as caught:
                            o.Media()
                        e = caught.exception
                        self.assertEqual((e.hresult, e.source, e.description),
                                         (E_UNEXPECTED, "TallyDispatch.AutoEstadistica", "Division by zero"))
                    else:
                        self.assertEqual(o.Media(), media)

    def test_failures_raise_com_errors(self):
        o = kwcom.Dispatch("TallyDispatch.AutoEstadistica")
        with self.assertRaises(kwcom.ComError) as caught:
            o.Nada()
        self.assertEqual(caught.exception.hresult, DISP_E_UNKNOWNNAME)
        self.assertFalse(hasattr(o, "Nada"))
        with self.assertRaises(kwcom.ComError) as caught:
            o.Inserta("seis")
        self.assertEqual((caught.exception.hresult, caught.exception.argerr), (DISP_E_TYPEMISMATCH, 0))
        with self.assertRaises(kwcom.ComError):
            kwcom.Dispatch("Nadie.Nada")

    def test_properties_are_attributes(self):
        p = kwcom.Dispatch("KwcomProbe.Probe")
        p.Nombre = "Año nuevo"
        p.Cuenta = "41"
        p.Activo = True
        self.assertEqual((p.Nombre, p.Cuenta, p.Activo), ("Año nuevo", 41, True))
        other = kwcom.Dispatch("KwcomProbe.Probe")
        other.Nombre = "otro"
        p.Otro = other  # an object goes by reference (putref)
        self.assertEqual(p.Otro.Nombre, "otro")
        p.Item[1] = 2.5
        self.assertEqual((p.Item(1), p.Item(0)), (2.5, None))
        resto = kwcom.Ref()
        self.assertEqual(p.Divide(17, 5, resto), 3)
        self.assertEqual(resto.value, 2, "an [out] value through a reference")
        self.assertEqual(p.Saluda("Ana"), "Hola, Ana")
        with self.assertRaises(kwcom.ComError) as caught:
            p.Divide(1, 0, kwcom.Ref())
        self.assertEqual((caught.exception.source, caught.exception.description),
                         ("KwcomProbe.Probe", "Division by zero"))


class Dispinterfaces(unittest.TestCase):
    def test_properties_described_as_variables_read_as_values(self):
        s = kwcom.Dispatch("KwcomProbe.Sonda")
        s.Nombre = "Ana"
        s.cuenta = 7
        self.assertEqual((s.Nombre, s.Cuenta, s.nombre), ("Ana", 7, "Ana"))
        self.assertEqual(s.Lecturas, 3)
        self.assertEqual(s.Suma(2, 3), 5)
        with self.assertRaises(kwcom.ComError):
            s.Lecturas = 0  # read-only


class Integers(unittest.TestCase):
    """An integer that its parameter cannot hold raises OverflowError (a ComError with
    DISP_E_OVERFLOW), whichever side finds it, and the object is left as it was."""

    def test_too_large_integers_raise_instead_of_being_cut(self):
        cases = [  # (how the object is made, argument)
            ("early", 2**32 + 5), ("early", 2**31), ("early", -2**31 - 1),
            ("late", 2**63), ("late", -2**63 - 1), ("late", 2**70),
            ("late", 2**40),  # fits a VARIANT; the server's conversion to 32 bits refuses it
        ]
        for kind, value in cases:
            o = (kwcom.CreateObject("TallyDispatch.AutoEstadistica", IID_IAutoEstadistica) if kind == "early" else
                 kwcom.Dispatch("TallyDispatch.AutoEstadistica"))
            with self.subTest(kind=kind, value=value):
                o.Inserta(1)
                with self.assertRaises(OverflowError) as caught:
                    o.Inserta(value)
                self.assertIsInstance(caught.exception, kwcom.ComError)
                self.assertEqual(caught.exception.hresult, DISP_E_OVERFLOW)
                self.assertEqual((o.Maximo(), o.Minimo(), o.Media()), (1, 1, 1), "nothing was inserted")
        e = kwcom.CreateObject("TallyHost.Estadistica", IID_IEstadistica)
        with self.assertRaises(OverflowError):
            e.Inserta(2**32 + 5)
        self.assertIsNone(e.Media(), "nothing was inserted")
        e.Inserta(2**31 - 1)
        e.Inserta(-2**31)
        self.assertEqual((e.Maximo(), e.Minimo()), (2**31 - 1, -2**31), "the limits themselves pass")

    def test_variants_and_references_refuse_integers_beyond_64_bits(self):
        p = kwcom.Dispatch("KwcomProbe.Probe")
        with self.assertRaises(OverflowError) as caught:
            p.Item[1] = 2**64
        self.assertEqual(caught.exception.argerr, 1, "the position of the argument")
        with self.assertRaises(OverflowError):
            p.Divide(17, 5, kwcom.Ref(-2**63 - 1))
        p.Item[1] = 2**63 - 1
        self.assertEqual(p.Item(1), 2**63 - 1)
        early = kwcom.CreateObject("KwcomProbe.Probe", IID_IProbe)
        with self.assertRaises(OverflowError):
            early.Cuenta = 2**31
        self.assertEqual(early.Cuenta, 0)


class Members(unittest.TestCase):
    def test_members_keep_their_object_and_any_spelling_reaches_them(self):
        inserta = kwcom.Dispatch("TallyDispatch.AutoEstadistica").Inserta
        inserta(3)  # the object lives as long as its member
        for o in (kwcom.Dispatch("TallyDispatch.AutoEstadistica"),
                  kwcom.CreateObject("TallyDispatch.AutoEstadistica", IID_IAutoEstadistica)):
            with self.subTest(object=o):
                o.INSERTA(2)
                o.inserta(8)
                o.Inserta(-1)
                self.assertEqual((o.maximo(), o.MINIMO(), o.Media()), (8, -1, 3))
        p = kwcom.Dispatch("KwcomProbe.Probe")
        p.cuenta = 5
        self.assertEqual((p.CUENTA, p.Cuenta), (5, 5))

    def test_calls_on_several_threads_do_not_mix_their_arguments(self):
        # Each thread has an object of its own; the threads' calls overlap while ctypes has
        # let go of the interpreter lock.
        results = {}

        def insert(base):
            o = kwcom.Dispatch("TallyDispatch.AutoEstadistica")
            for i in range(500):
                o.Inserta(base + i % 7)
            results[base] = (o.Minimo(), o.Maximo())
        threads = [threading.Thread(target=insert, args=(100 * k,)) for k in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(results, {100 * k: (100 * k, 100 * k + 6) for k in range(4)})


class EarlyBound(unittest.TestCase):
    def test_custom_interface_through_its_function_table(self):
        e = kwcom.CreateObject("TallyHost.Estadistica", IID_IEstadistica)
        self.assertIsNone(e.Media(), "S_FALSE: no mean yet")
        e.Inserta(5)
        e.Inserta(-3)
        self.assertEqual((e.Maximo(), e.Minimo(), e.Media()), (5, -3, 1))
        with self.assertRaises(kwcom.ComError):
            e.QueryInterface("{00020400-0000-0000-C000-000000000046}")  # no IDispatch

    def test_out_values_and_properties(self):
        p = kwcom.CreateObject("KwcomProbe.Probe", IID_IProbe)
        self.assertEqual(p.Divide(17, 5), (3, 2), "retval first, then the other [out] values")
        p.Nombre = "ñandú"
        self.assertEqual(p.Nombre, "ñandú")
        self.assertIsNone(p.Otro)
        p.Otro = kwcom.Dispatch("KwcomProbe.Probe")
        p.Otro.Cuenta = 3
        self.assertEqual(p.Otro.Cuenta, 3, "an object result is late-bound")
        with self.assertRaises(kwcom.ComError) as caught:
            p.Divide(1, 0)
        self.assertEqual((caught.exception.hresult, caught.exception.description), (E_UNEXPECTED, "Division by zero"))
        with self.assertRaises(TypeError):
            p.Divide(1)


if __name__ == "__main__":
    unittest.main()
