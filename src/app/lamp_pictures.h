#pragma once

#include "link/serial_link.h"

#include <QImage>

// The 16 x 16 picture of a status lamp.
QImage lampPicture(Lamp lamp);
