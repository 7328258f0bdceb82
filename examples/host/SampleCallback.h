// The host's default callback: registered once with
// CBridgeManager::RegisterDefaultCallbacks, cloned by the engine for every
// bridge that comes up and run once on the call-queue worker that created
// the bridge. It plays the host's part of the sample: it takes the movie's
// root object, reads and writes properties, calls methods, hands the movie a
// native function and asks for the catalogue that a module library answers.
//
// Threads: Execute runs on a worker. It may call into the movie (each call
// sends message 1126 and waits for the window thread) and may wait for
// other workers, never for the window thread. The engine owns the clone it
// runs; the clone owns nothing.
#pragma once

#include <chrono>

#include "TesviaEngine.h"

// @region work-class
class CSampleWork : public CASWork {
public:
    // How long a step may wait for the movie or a worker; generous, for
    // slow starts of Wine.
    static constexpr std::chrono::milliseconds kDeadline{60000};

    void Execute() override;
    CASWork* Clone() override { return new CSampleWork(*this); }
};
// @endregion

// Set by the callback once it has finished, whatever the outcome.
class CSampleEvent;
extern CSampleEvent g_oCallbackDone;
