#pragma once

// One exchange with the module, as co2ctl's commands see it: the request and its outcome.
// The exchange layer (src/bus) defines both; these aliases keep the commands' short names.

#include "bus/exchange_rules.h"

namespace exchange {

using Request = bus::Request;
using Outcome = bus::Outcome;
using ReplyFacts = bus::ReplyFacts;
using bus::measurementRequest;
using bus::outcomeOf;

} // namespace exchange
