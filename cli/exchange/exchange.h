#pragma once

// One exchange with the module, as co2ctl's commands see it: what to ask, and what came of
// it. The exchange layer (src/bus) decides both; the commands keep their short names.

#include "bus/exchange_rules.h"

namespace exchange {

using Request = bus::Request;
using Outcome = bus::Outcome;
using ReplyFacts = bus::ReplyFacts;
using bus::measurementRequest;
using bus::outcomeOf;

} // namespace exchange
