// Functions that call back into the engine from the worker thread.
#include "ModuleExport.h"

namespace {
std::string Tag(ASArray& args)
{
    std::string tag;
    if (args.size() > 1)
        CUtilityFunc::GetASValue(args[1], tag);
    return tag;
}
} // namespace

// Pushes "pushed:<tag>" to the window with CFlexCall::CallBackFunction, then
// leaves "done:<tag>" as its result: the window sees both, in that order.
TESVIA_MODULE_FUNCTION Push(ASArray& args, std::string& result)
{
    int32_t flashID = 0;
    CUtilityFunc::GetASValue(args[0], flashID);
    const std::string tag = Tag(args);
    CFlexCall::CallBackFunction(flashID, "pushed:" + tag);
    result = "done:" + tag;
}

// Holds its worker until released: registers for a response, announces
// "waiting:<tag>:<response id>" to the window, and waits. The result is
// "released:<tag>:<answer>", or "shutdown:<tag>" when the queue stopped first.
TESVIA_MODULE_FUNCTION Await(ASArray& args, std::string& result)
{
    int32_t flashID = 0;
    CUtilityFunc::GetASValue(args[0], flashID);
    const std::string tag = Tag(args);
    CASResponse response;
    response.m_iFlashID = flashID;
    CFlexCallQueue::RegisterForResponse(response);
    CFlexCall::CallBackFunction(flashID,
                                "waiting:" + tag + ":" + std::to_string(response.m_uiResponseID));
    if (CFlexCallQueue::WaitForResponse(response))
        result = "released:" + tag + ":" + response.m_sXML;
    else
        result = "shutdown:" + tag;
}
