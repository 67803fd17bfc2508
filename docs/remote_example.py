#!/usr/bin/env python3
"""Sweeps channel 1's scale over three settings and reads, for each, one
complete sweep as float64 and a peak-to-peak measurement, through any VISA
library. Start the server first:

    zentrel serve --demo            (or Options > Remote Control in the window)
    python3 docs/remote_example.py [TCPIP::127.0.0.1::5025::SOCKET]
"""

import sys

import pyvisa

resource = sys.argv[1] if len(sys.argv) > 1 else "TCPIP::127.0.0.1::5025::SOCKET"
rm = pyvisa.ResourceManager("@py")  # pyvisa-py: no vendor library needed
scope = rm.open_resource(resource, read_termination="\n", write_termination="\n", timeout=30000)
print(scope.query("*IDN?"))

scope.write("*RST;*CLS")
scope.write('MEAS:ADD "Peak-to-Peak",CHAN1')
entry = scope.query("MEAS:LIST?").split(",")[-1]
scope.write("WAV:SOUR CHAN1;FORM REAL;BORD LSBF")

for scale in ("100 mV", "200 mV", "500 mV"):
    scope.write(f"CHAN1:SCAL {scale}")
    scope.query(":SING;*OPC?")  # answers once the sweep is complete
    points, origin, step, *_ = scope.query("WAV:PRE?").split(",")
    trace = scope.query_binary_values("WAV:DATA?", datatype="d", is_big_endian=False)
    value = float(scope.query(f"MEAS:VAL? {entry}"))
    print(f"{scale}/div: {len(trace)} points from {float(origin):.4g} s every {float(step):.4g} s, "
          f"peak-to-peak {value:.4f} V")

error = scope.query("SYST:ERR?")
print("errors:", error)
scope.close()
sys.exit(0 if error.startswith("0,") else 1)
