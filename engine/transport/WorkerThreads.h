// What the layers above the transport may ask about the call queue's worker
// threads. Internal to the engine.
//
// Threads: any thread. The answer is a snapshot that may change at once, so
// a caller that must exclude handlers reads it under a lock that every
// handler also takes before it touches what the caller protects (the
// registry lock, for CBridgeManager::Cleanup).
#pragma once

#include <cstdint>

namespace tesvia {
namespace transport {

// The requests whose decoding and handler are running on a worker now.
uint32_t HandlersRunning();

// True on a call-queue worker, for the whole of its life.
bool OnWorkerThread();

} // namespace transport
} // namespace tesvia
