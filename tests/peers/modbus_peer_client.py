#!/usr/bin/python3
"""Masters that no one here wrote, for co2sim's network forms: pymodbus over Modbus TCP and
over RTU framing in a TCP stream, pyserial's RFC 2217 client. Each reads registers (or
writes one, then reads) and prints one line: the values, or the error as the library words
it.

  modbus_peer_client.py pymodbus-tcp|pymodbus-rtu HOST PORT STATION START COUNT [WRITE_ADDRESS VALUE]
  modbus_peer_client.py rfc2217 URL BAUD HEX_REQUEST REPLY_LENGTH
"""
import sys


def pymodbus(framing, host, port, station, start, count, write=None):
    from pymodbus.client import ModbusTcpClient
    from pymodbus.transaction import ModbusRtuFramer, ModbusSocketFramer

    framer = ModbusRtuFramer if framing == "pymodbus-rtu" else ModbusSocketFramer
    client = ModbusTcpClient(host, port=int(port), framer=framer, timeout=1, retries=0)
    if not client.connect():
        print("no connection")
        return 1
    try:
        if write:
            answer = client.write_register(int(write[0], 0), int(write[1]), slave=int(station))
            if answer.isError():
                print("write: %s" % answer)
                return 1
        answer = client.read_holding_registers(int(start), int(count), slave=int(station))
        if answer.isError():
            print("error: %s" % answer)
            return 1
        print(" ".join(str(v) for v in answer.registers))
        return 0
    finally:
        client.close()


def rfc2217(url, baud, request, reply_length):
    import serial

    try:
        port = serial.serial_for_url(url, baudrate=int(baud), timeout=1)
    except (serial.SerialException, ValueError) as error:
        print("open: %s" % error)
        return 1
    try:
        port.write(bytes.fromhex(request))
        print(port.read(int(reply_length)).hex())
        return 0
    finally:
        port.close()


def main(argv):
    if argv[1] in ("pymodbus-tcp", "pymodbus-rtu"):
        return pymodbus(argv[1], *argv[2:7], write=argv[7:9] or None)
    if argv[1] == "rfc2217":
        return rfc2217(*argv[2:6])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
