// A host whose process a hardware fault ends: in a module function
// (FaultModule.Crash, FaultModule.Divide) or a native function of a bridge
// (FaultModuleNativeCrash), each run on a worker. The controls: a fault in
// the host's own code outside any call, and a module function that throws
// (no fault at all: the host ends normally). The fault tests read the
// exception log it leaves beside itself.
//
//   fault_host module-crash|module-divide|native-crash|host-crash|module-throws <engine log>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "TesviaEngine.h"

extern "C" void FaultModuleNativeCrash(CASObject&, CFlexBridge*);

namespace {

const int32_t kModuleFlashID = 7;
const int32_t kNativeFlashID = 9;

int* volatile g_pNowhere = nullptr;

void Queue(const std::string& function, const ASArray& args, int32_t flashID)
{
    CASRequest request;
    CFlexCall::BuildXML(function, args, request.m_sXML);
    request.m_iFlashID = flashID;
    CFlexCallQueue::AddCall(request);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fault_host <case> <engine log>\n");
        return 2;
    }
    const std::string what = argv[1];
    CLogger::Init(argv[2]);
    CFlexCall::Init(nullptr);
    CFlexCallQueue::Start(1);
    if (what == "module-crash" || what == "module-divide" || what == "module-throws") {
        const char* target = what == "module-crash"    ? "FaultModule.Crash"
                             : what == "module-divide" ? "FaultModule.Divide"
                                                       : "ThrowModule.ThrowStd";
        Queue("ExecuteLocalFunction", ASArray{CASObject(target)}, kModuleFlashID);
    } else if (what == "native-crash") {
        CFlexBridge* bridge = new CFlexBridge("faulty \"bridge\"\x01", kNativeFlashID);
        CBridgeManager::AddBridgePtr(bridge);
        const CCPPInstance function = bridge->RegisterLocalFunction(FaultModuleNativeCrash);
        const ASArray call{CASObject(std::stod(function.m_sID)), CASObject(int32_t(1))};
        Queue("FABridge__invokeJSFunction", ASArray{CASObject(call)}, kNativeFlashID);
    } else if (what == "host-crash") {
        *g_pNowhere = 1;
    } else {
        std::fprintf(stderr, "fault_host: unknown case %s\n", what.c_str());
        return 2;
    }
    // The fault ends the process on the worker; a host still here after the
    // call ran (the throwing control) stops and ends normally.
    for (int i = 0; i < 200 && what == "module-throws"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (what == "module-throws") {
        CFlexCallQueue::Stop();
        CLogger::Uninit();
        return 0;
    }
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 4;
}
