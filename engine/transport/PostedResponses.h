// Response ids for the records of posted requests. Internal to the engine.
//
// Threads: any thread. Takes the response mutex for one step.
#pragma once

#include <cstdint>

namespace tesvia {
namespace transport {

// The next id of the rendezvous' counter, kept from every later
// RegisterForResponse: no waiting request is ever given it, even after the
// counter has come round to it again, so an answer the host delivers for a
// post is ignored. Each id so reserved is kept for the rest of the process
// (the bridge reserves one per Flash id it posts to).
uint32_t ReservePostedResponseID();

} // namespace transport
} // namespace tesvia
