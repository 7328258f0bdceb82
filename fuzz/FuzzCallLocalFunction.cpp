// Arbitrary bytes read as a "FABridge__invokeJSFunction" document and handed
// to CallLocalFunction of a registered bridge with two native functions, the
// way the bridge entry handler does. Aborts (a finding) when:
// - anything but CBridgeException leaves CallLocalFunction;
// - a function runs for a call that names no registered id, runs more than
//   once, or receives a bridge other than the one called;
// - a call that names a registered id with arguments, whose arguments hold
//   no error report, neither runs the function nor throws;
// - the arguments a function receives hold handles the bridge does not know.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzCheck.h"
#include "bridge/TesviaBridge.h"
#include "transport/TesviaTransport.h"

namespace {

CFlexBridge* g_pCalled = nullptr;
int g_iRuns = 0;

void Recorder(CASObject& args, CFlexBridge* bridge)
{
    ++g_iRuns;
    if (bridge != g_pCalled)
        std::abort();
    fuzzcheck::CheckDecoded(*bridge, 0, args);
}

// A native function that calls nothing: registered too, so that two ids
// exist and the look-up has a choice to get wrong.
void Quiet(CASObject&, CFlexBridge*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string xml(reinterpret_cast<const char*>(data), size);
    std::string name;
    ASArray args;
    CFlexCallQueue::ParseFlexXML(xml, name, args);
    if (args.empty())
        return 0;

    // Ids are process-wide: start them at 0 for every input, so that the
    // seeds' ids 0 and 1 name the two functions below.
    CCPPInstance::m_uiCounter = 0;
    CFlexBridge* bridge = new CFlexBridge("fuzz", 5);
    if (CBridgeManager::AddBridgePtr(bridge) != 0)
        std::abort();
    const CCPPInstance recorder = bridge->RegisterLocalFunction(Recorder);
    bridge->RegisterLocalFunction(Quiet);
    g_pCalled = bridge;
    g_iRuns = 0;

    bool threw = false;
    try {
        bridge->CallLocalFunction(args[0]);
    } catch (const CBridgeException&) {
        threw = true;
    }
    if (g_iRuns > 1)
        std::abort();

    // Whether the call names the recorder with an argument element.
    const CASObject& call = args[0];
    bool namesRecorder = false;
    if (call.GetType() == AS_ARRAY) {
        const ASArray& elements = *static_cast<const ASArray*>(call.GetValuePtr());
        if (elements.size() >= 2 && elements[0].GetType() == AS_NUMBER) {
            const double number = *static_cast<const double*>(elements[0].GetValuePtr());
            namesRecorder = number > -1 && number < 1;
        }
    }
    if (g_iRuns == 1 && (!namesRecorder || threw))
        std::abort();
    if (namesRecorder && g_iRuns == 0 && !threw)
        std::abort();
    if (recorder.m_sID != "0")
        std::abort();

    g_pCalled = nullptr;
    CBridgeManager::Cleanup();
    return 0;
}
