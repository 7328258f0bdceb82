// What the benchmark families share: the clock and deadline of every wait,
// the host-window stand-in, the payloads of the codec cases (which the
// memory figures decode too), the incoming call's document, the worker and
// caller counts, and each family's maker. Internal to the benchmark bodies.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "BenchCases.h"
#include "HostWindowFixture.h"
#include "TesviaEngine.h"

namespace bench {

using Clock = std::chrono::steady_clock;

// Deadline of every wait for the engine: far beyond any healthy unit, so it
// only ends a benchmark that hangs.
const std::chrono::seconds kDeadline(120);

inline double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The host-window stand-in, held by value (its destructor is not virtual).
class CWindow final : public CHostWindowFixture {
};

struct CPayload {
    const char* m_pName;
    ASArray m_vArgs;
    double m_dValues; // decoded values, for the allocation figure
};

// The codec's documents (CodecCases.cpp).
std::vector<CPayload> Payloads();
// The three families of documents, each with one of ten times its
// elements: the codec's growth is judged on these pairs.
extern const char* const kGrowth[3][2];

// An "ExecuteLocalFunction" call of the benchmark module (IncomingCases.cpp).
std::string IncomingDocument(const char* function = "BenchModule.Answer");

// Default callback that hands each new bridge to the case.
class CBridgeUp : public CASWork {
public:
    typedef void (*Notify)(void* owner, CFlexBridge* bridge);
    CBridgeUp(void* owner, Notify notify) : m_pOwner(owner), m_fnNotify(notify) {}
    void Execute() override { m_fnNotify(m_pOwner, static_cast<CFlexBridge*>(m_pBridge)); }
    CASWork* Clone() override { return new CBridgeUp(*this); }

private:
    void* m_pOwner;
    Notify m_fnNotify;
};

// The ready-made answer of a movie's method (the number 1), which the
// window hands to AddResponse while it handles the request, as a host does
// that runs the call in its Flash control and gets the answer back at once.
// The movie stand-in brings the bridges up and then gives way to it, so the
// latency measured is the engine's and the window's, not the work of a
// stand-in that decodes and records every request (OutgoingCases.cpp).
std::string QuickAnswer();

const int kWorkerCounts[] = {1, 4, 16};
const int kCallerCounts[] = {1, 8, 32};

typedef std::vector<std::unique_ptr<CBenchCase>> CCases;
void AddCodecCases(CCases& cases);
void AddIncomingCases(const CBenchConfig& config, CCases& cases);
void AddOutgoingCases(const CBenchConfig& config, CCases& cases);
void AddCInterfaceCases(const CBenchConfig& config, CCases& cases);

} // namespace bench
