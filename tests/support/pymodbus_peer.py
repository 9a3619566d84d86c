#!/usr/bin/python3
# A Modbus server that no one here wrote, for co2ctl's end-to-end tests: Debian's pymodbus
# serving one station's seven registers over TCP, with MBAP framing (a Modbus TCP device)
# or RTU framing (as a raw serial server passes a module's frames).
#
#   pymodbus_peer.py PORT mbap|rtu STATION
import logging
import sys

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.framer.socket_framer import ModbusSocketFramer
from pymodbus.server import StartTcpServer

logging.disable(logging.CRITICAL)
port, framing, station = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
registers = ModbusSequentialDataBlock(0, [410, 2350, 4512, 300, 10000, 0, 700])
context = ModbusServerContext(slaves={station: ModbusSlaveContext(hr=registers, zero_mode=True)},
                              single=False)
StartTcpServer(context=context, address=("127.0.0.1", port),
               framer=ModbusRtuFramer if framing == "rtu" else ModbusSocketFramer)
