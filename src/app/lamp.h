#pragma once

// The three stacked status lamps; the one in front is the one seen.

#include "comlink/serial_link.h"

namespace app {

enum class Lamp { NotConnected, Yellow, Connected };

// Red while the port was found closed, yellow while a read awaits its reply, green once a
// reply arrived or a write or address frame went out.
constexpr Lamp lampOf(comlink::LinkState state)
{
    switch (state) {
    case comlink::LinkState::PortClosed:
        return Lamp::NotConnected;
    case comlink::LinkState::Awaiting:
        return Lamp::Yellow;
    case comlink::LinkState::Answered:
        break;
    }
    return Lamp::Connected;
}

} // namespace app
