#!/usr/bin/env python3
"""`zentrel serve --demo` driven by a real VISA client (pyvisa with pyvisa-py)
and by plain sockets that misbehave. Run as: scpi_client_test.py ZENTREL."""

import csv
import glob
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import pyvisa

PROGRAM = None  # set from the command line


def sampler_of(pid):
    """The server's sampler process and the shared blocks its command line names."""
    for task in glob.glob(f"/proc/{pid}/task/*/children"):
        with open(task) as f:
            for child in f.read().split():
                try:
                    with open(f"/proc/{child}/cmdline", "rb") as c:
                        words = c.read().decode(errors="replace").split("\0")
                except FileNotFoundError:
                    continue
                blocks = {"/dev/shm/" + w for w in words if w.startswith("zn-samp-")}
                if blocks:
                    return int(child), blocks
    raise RuntimeError(f"no sampler runs under {pid}")


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


class Server:
    """One `zentrel serve --demo` on a free port, its log collected."""

    def __init__(self, *extra):
        self.proc = subprocess.Popen([PROGRAM, "serve", "--demo", "--port", "0", *extra],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.log = []
        self.port = None
        ready = threading.Event()

        def read_log():
            for line in self.proc.stderr:
                self.log.append(line.rstrip("\n"))
                m = re.search(r"Remote control: listening on [\d.]+:(\d+)", line)
                if m:
                    self.port = int(m.group(1))
                    ready.set()
            ready.set()

        self.reader = threading.Thread(target=read_log, daemon=True)
        self.reader.start()
        if not ready.wait(30) or self.port is None:
            self.proc.kill()
            raise RuntimeError("the server did not start:\n" + "\n".join(self.log))
        self.sampler, self.blocks = sampler_of(self.proc.pid)

    def stop(self, signo=signal.SIGTERM):
        self.proc.send_signal(signo)
        code = self.proc.wait(20)
        self.reader.join(5)
        self.proc.stdout.close()
        self.proc.stderr.close()
        return code

    def leftovers(self):
        """The sampler, if it still runs, and whichever of its blocks remain."""
        deadline = time.time() + 10
        while alive(self.sampler) and time.time() < deadline:
            time.sleep(0.05)
        left = [b for b in self.blocks if os.path.exists(b)]
        return left + ([f"sampler {self.sampler}"] if alive(self.sampler) else [])

    def connect(self):
        s = socket.create_connection(("127.0.0.1", self.port), timeout=20)
        return s


class Line:
    """A plain socket client reading whole lines."""

    def __init__(self, server):
        self.sock = server.connect()
        self.buffer = b""

    def send(self, data):
        self.sock.sendall(data if isinstance(data, bytes) else (data + "\n").encode())

    def line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(1 << 16)
            if not chunk:
                raise ConnectionError("closed")
            self.buffer += chunk
        text, self.buffer = self.buffer.split(b"\n", 1)
        return text.decode()

    def ask(self, command):
        self.send(command)
        return self.line()

    def take(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(1 << 16)
            if not chunk:
                raise ConnectionError("closed")
            self.buffer += chunk
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out

    def block(self, command):
        """The bytes of a definite-length block answer."""
        self.send(command)
        header = self.take(2)
        assert header[:1] == b"#", header
        length = int(self.take(int(header[1:2])))
        data = self.take(length)
        assert self.take(1) == b"\n"
        return data

    def errors(self):
        out = []
        while True:
            e = self.ask("SYST:ERR?")
            if e.startswith("0,"):
                return out
            out.append(int(e.split(",")[0]))

    def close(self):
        self.sock.close()


class VisaClient(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server()
        cls.rm = pyvisa.ResourceManager("@py")
        cls.inst = cls.rm.open_resource(f"TCPIP::127.0.0.1::{cls.server.port}::SOCKET",
                                        read_termination="\n", write_termination="\n", timeout=20000)

    @classmethod
    def tearDownClass(cls):
        cls.inst.close()
        cls.rm.close()
        code = cls.server.stop()
        assert code == 0, f"serve ended with {code}:\n" + "\n".join(cls.server.log)
        left = cls.server.leftovers()
        assert not left, f"left behind: {left}"

    def setUp(self):
        self.inst.write("*RST;*CLS")

    def errors(self):
        out = []
        while True:
            e = self.inst.query("SYST:ERR?")
            if e.startswith("0,"):
                return out
            out.append(int(e.split(",")[0]))

    def test_identity(self):
        idn = self.inst.query("*IDN?").split(",")
        self.assertEqual(idn[:2], ["Zentrel", "7410"])
        self.assertEqual(len(idn), 4)
        self.assertIn("SW", idn[3])

    def test_set_and_query_across_the_tree(self):
        cases = [
            ("CHAN1:SCAL 100 mV", "CHAN1:SCAL?", 0.1),
            ("CHANnel2:OFFSet -0.3", "CHAN2:OFFS?", -0.3),
            ("CHAN3:ATT 10", "CHAN3:ATTenuation?", 10),
            ("TIM:SCAL 200PS", "TIMebase:SCALe?", 2e-10),
            ("TIM:POS 16ns", "TIM:POS?", 1.6e-8),
            ("TIM:RES 32", "TIM:RES?", 32),
            ("TRIG:LEV 50 mV", "TRIG:LEV?", 0.05),
            ("TRIG:HOLD 100ns", "TRIG:HOLD?", 1e-7),
        ]
        for command, query, value in cases:
            with self.subTest(command=command):
                self.inst.write(command)
                self.assertAlmostEqual(float(self.inst.query(query)), value, delta=abs(value) * 1e-12)
        for command, query, answer in [("CHAN1:MODE DENS", "CHAN1:MODE?", "DENS"),
                                       ("CHAN4:DISP OFF", "CHAN4:DISP?", "0"),
                                       ("TRIG:SLOP NEG", "TRIG:SLOP?", "NEG")]:
            self.inst.write(command)
            self.assertEqual(self.inst.query(query), answer)
        self.assertEqual(self.errors(), [])
        self.assertEqual(self.inst.query("CHAN1:SCAL?;:TRIG:SLOP?"), "0.1;NEG")

    def test_opc_after_single_waits_for_the_sweep(self):
        before = float(self.inst.query("ACQ:SWE?"))
        self.assertEqual(self.inst.query(":SING;*OPC?"), "1")
        self.assertGreaterEqual(float(self.inst.query("ACQ:SWE?")), before + 1)
        self.assertEqual(self.inst.query("ACQ:STAT?"), "STOP")
        self.inst.write(":ACQ:COUN 2")
        self.assertEqual(self.inst.query("*OPC?"), "1")
        self.assertGreaterEqual(float(self.inst.query("ACQ:SWE?")), before + 3)
        self.assertEqual(self.errors(), [])

    def test_the_error_queue_after_bad_commands(self):
        for bad in ["FOO:BAR", "CHAN1:SCAL 1e9", "CHAN9:SCAL 1", "CHAN1:SCAL", "*IDN? 1", "TIM:SCAL 3ns"]:
            self.inst.write(bad)
        self.assertEqual(self.errors(), [-113, -222, -114, -109, -108, -222])
        self.assertEqual(self.inst.query("SYST:ERR?"), '0,"No error"')
        self.assertAlmostEqual(float(self.inst.query("CHAN1:SCAL?")), 0.2)

    def test_binary_waveform_matches_what_the_capture_exports(self):
        self.assertEqual(self.inst.query(":SING;*OPC?"), "1")
        self.inst.write("WAV:SOUR CHAN1;BORD LSBF")
        # The stop reaches the sampler between points: a point or two of the
        # next sweep may still arrive. Both forms are compared once a read
        # before and after the text finds the record unchanged.
        for _ in range(50):
            self.inst.write("WAV:FORM REAL")
            values = self.inst.query_binary_values("WAV:DATA?", datatype="d", is_big_endian=False)
            self.inst.write("WAV:FORM ASC")
            text = [float(v) for v in self.inst.query("WAV:DATA?").split(",")]
            self.inst.write("WAV:FORM REAL")
            again = self.inst.query_binary_values("WAV:DATA?", datatype="d", is_big_endian=False)
            if values == again:
                break
            time.sleep(0.05)
        self.assertEqual(values, again, "the record never came to rest after :SINGle")
        self.assertEqual(values, text)
        pre = self.inst.query("WAV:PRE?").split(",")
        points, origin, step = int(pre[0]), float(pre[1]), float(pre[2])
        self.assertEqual(pre[3:6], ['"S"', '"V"', "CHAN1"])
        self.assertEqual(len(values), points)

        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, "trace.csv")
            subprocess.run([PROGRAM, "capture", "--demo", "--channels", "1", "--quiet", "--out", out],
                           check=True, stdout=subprocess.DEVNULL, timeout=120)
            with open(out) as f:
                rows = [r for r in csv.reader(f) if r and not r[0].startswith("#")]
        times = [float(r[0]) * 1e-9 for r in rows]
        exported = [float(r[1]) for r in rows]
        self.assertEqual(len(exported), points)
        for k, t in enumerate(times):
            self.assertAlmostEqual(t, origin + k * step, delta=1e-18)
        # Two acquisitions of the same emulated signal: equal within its noise.
        worst = max(abs(a - b) for a, b in zip(values, exported))
        self.assertLess(worst, 0.05)

    def test_math_and_measurements(self):
        self.assertEqual(self.inst.query(":SING;*OPC?"), "1")
        self.inst.write('MATH1:DEF "CH1 * 2"')
        self.inst.write('MEAS:ADD "Peak-to-Peak",CHAN1')
        self.assertEqual(self.errors(), [])
        ident = self.inst.query("MEAS:LIST?")
        self.assertEqual(ident, "1")
        deadline = time.time() + 10
        while self.inst.query("MEAS:VAL? 1") == "nan" and time.time() < deadline:
            time.sleep(0.1)
        self.assertGreater(float(self.inst.query("MEAS:VAL? 1")), 0.1)
        self.inst.write("WAV:SOUR CHAN1;FORM REAL")
        channel = self.inst.query_binary_values("WAV:DATA?", datatype="d")
        self.inst.write("WAV:SOUR MATH1")
        deadline = time.time() + 10
        while True:
            math = self.inst.query_binary_values("WAV:DATA?", datatype="d")
            if len(math) == len(channel) and max(abs(m - 2 * c) for m, c in zip(math, channel)) < 1e-12:
                break
            self.assertLess(time.time(), deadline, "the math channel never followed channel 1")
            time.sleep(0.1)


    def test_the_example_script_in_the_docs_runs(self):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "remote_example.py")
        done = subprocess.run([sys.executable, script, f"TCPIP::127.0.0.1::{self.server.port}::SOCKET"],
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("500 mV/div: ", done.stdout)
        self.assertIn('errors: 0,"No error"', done.stdout)


class CommandLine(unittest.TestCase):
    def test_settings_are_applied_before_the_first_client(self):
        first = Server()
        c = Line(first)
        c.send("CHAN2:SCAL 50 mV;:TRIG:LEV 0.125")
        document = c.block("SYST:SET?")
        c.close()
        self.assertEqual(first.stop(), 0)
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "lab.json")
            with open(path, "wb") as f:
                f.write(document)
            second = Server("--settings", path)
            c = Line(second)
            self.assertEqual(c.ask("CHAN2:SCAL?;:TRIG:LEV?"), "0.05;0.125")
            c.close()
            self.assertEqual(second.stop(), 0)
            with open(path, "w") as f:
                f.write('{"version": ')
            bad = subprocess.run([PROGRAM, "serve", "--demo", "--port", "0", "--settings", path],
                                 capture_output=True, text=True, timeout=60)
            self.assertEqual(bad.returncode, 2)
            self.assertIn("lab.json is not JSON", bad.stderr)

    def test_options_are_checked_and_help_is_given(self):
        for args, code, said in [(["--port", "70000"], 2, "not a port number"),
                                 (["--frobnicate"], 2, "unknown option"),
                                 (["--demo", "--device", "/dev/null"], 2, "exclude each other"),
                                 (["--help"], 0, "Usage: zentrel serve")]:
            done = subprocess.run([PROGRAM, "serve", *args], capture_output=True, text=True, timeout=30)
            self.assertEqual(done.returncode, code, args)
            self.assertIn(said, done.stdout + done.stderr, args)


class Misbehaving(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server()

    @classmethod
    def tearDownClass(cls):
        code = cls.server.stop(signal.SIGINT)
        assert code == 0, f"serve ended with {code}"
        left = cls.server.leftovers()
        assert not left, f"left behind: {left}"

    def test_a_line_beyond_1_mib_is_refused_and_the_next_one_answered(self):
        c = Line(self.server)
        c.send(b"CHAN1:SCAL " + b"9" * (2 << 20) + b"\n*IDN?\n")
        self.assertTrue(c.line().startswith("Zentrel,"))
        self.assertEqual(c.errors(), [-223])
        c.close()

    def test_binary_garbage_gives_errors_not_a_crash(self):
        c = Line(self.server)
        garbage = bytes((k * 7919 + 13) % 256 for k in range(200000))
        c.send(garbage + b"\n")
        self.assertTrue(c.ask("*IDN?").startswith("Zentrel,"))
        self.assertGreater(len(c.errors()), 0)
        c.close()

    def test_idle_and_vanishing_clients_hold_up_nobody(self):
        idle = self.server.connect()
        cut = self.server.connect()
        cut.sendall(b"SYST:SET #9000100000" + b"{" * 5000)  # the block is never finished
        cut.close()
        busy = Line(self.server)
        for _ in range(50):
            self.assertEqual(busy.ask("CHAN1:SCAL?"), "0.2")
        busy.close()
        idle.close()

    def test_sixteen_clients_each_with_their_own_queue_and_output(self):
        results = {}

        def work(k):
            c = Line(self.server)
            c.send(f"CHAN{k % 4 + 1}:SCAL {1e6 + k}")  # out of range: -222 in this client's queue only
            c.send("WAV:FORM " + ("REAL" if k % 2 else "ASC"))
            answers = [c.ask("WAV:FORM?") for _ in range(20)]
            results[k] = (answers, c.errors())
            c.close()

        threads = [threading.Thread(target=work, args=(k,)) for k in range(16)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(60)
        self.assertEqual(len(results), 16)
        for k, (answers, errors) in results.items():
            self.assertEqual(answers, ["REAL" if k % 2 else "ASC"] * 20)
            self.assertEqual(errors, [-222])

    def test_memory_stays_flat_under_a_flood(self):
        c = Line(self.server)
        c.ask("*IDN?")
        start = rss_kib(self.server.proc.pid)
        for _ in range(5):
            c.send(b"X" * (3 << 20) + b"\n")
            c.send(b"WAV:DATA?;" * 1000 + b"\n")
            c.line()
        self.assertTrue(c.ask("*IDN?").startswith("Zentrel,"))
        grown = rss_kib(self.server.proc.pid) - start
        self.assertLess(grown, 64 << 10, f"the server grew by {grown} KiB")
        c.close()

    def test_nothing_on_the_socket_reaches_files_or_programs(self):
        c = Line(self.server)
        for command in ['MMEM:STOR "/tmp/x"', 'SYST:EXEC "touch /tmp/x"', "HCOP"]:
            c.send(command)
        self.assertEqual(c.errors(), [-113, -113, -113])
        c.close()


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main(verbosity=2)
