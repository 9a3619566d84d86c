#include "serial_port.h"

SerialPort::~SerialPort() = default;
