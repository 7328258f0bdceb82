// A module library as a movie reaches it: "ExecuteLocalFunction" with the
// target "SampleModule.Ringtones" makes the engine load SampleModule.dll,
// look up the export "Ringtones" and call it on a call-queue worker.
//
// The contract of a module function:
// - exported under its plain name: extern "C" and cdecl, so the 32-bit
//   export table carries no decoration for GetProcAddress to miss;
// - args[0] is the Flash id of the calling control (AS_INT), then the
//   movie's own arguments;
// - text left in `result` goes back to that control as message 1124; a call
//   document built with CUtilityFunc::BuildFunctionXML makes the movie run
//   one of its functions with the values;
// - several workers may run it at once, so it keeps no unguarded state;
// - it must not throw: nothing between the worker and the module catches
//   on the module's behalf.
#include <string>

#include "TesviaEngine.h"

namespace {

// What a phone model can play; a real module would ask the catalogue.
ASArray RingtonesFor(const std::string& model)
{
    ASArray names;
    if (model == "T9") {
        names.push_back(CASObject("Classic.mid"));
        names.push_back(CASObject("Bells.mid"));
        names.push_back(CASObject("Morning.mp3"));
    }
    return names;
}

} // namespace

// @region ringtones
// Ringtones(model): answers the movie with onRingtones(model, [names...]).
extern "C" __declspec(dllexport) void __cdecl Ringtones(ASArray& args, std::string& result)
{
    std::string model;
    if (args.size() < 2 || !CUtilityFunc::GetASValue(args[1], model))
        return; // nothing to answer: no message goes back
    std::string function = "onRingtones";
    CUtilityFunc::BuildFunctionXML(function, CASObject(model), CASObject(RingtonesFor(model)),
                                   result);
}
// @endregion
