// The engine's own end of a request that no host window took. Internal to
// the engine: hosts end a request only by answering it.
#pragma once

class CASResponse;

// A friend of CFlexCallQueue, so that it reaches the rendezvous' list.
class CResponseRelease {
public:
    // Unlists a record that RegisterForResponse listed, without an answer
    // and without waiting: its request never reached a window, so nothing
    // can answer it. The trace shows it released by the engine, not
    // answered. Any thread; takes the response lock, then the trace lock.
    static void Untaken(CASResponse& record);
};
