#include "SampleCallback.h"

#include <exception>
#include <sstream>
#include <string>
#include <thread>

#include "SampleControl.h"
#include "Transcript.h"

CSampleEvent g_oCallbackDone;

namespace {

std::string ThreadName()
{
    std::ostringstream text;
    text << std::this_thread::get_id();
    return text.str();
}

// The host's state for a bridge is its control: a native function gets the
// bridge it was called through, and the bridge's Flash id leads back to it.
CSampleControl* ControlOf(CFlexBridge* bridge)
{
    return bridge ? static_cast<CSampleControl*>(CFlashIDManager::GetFlashPtr(bridge->m_iFlashID))
                  : nullptr;
}

// @region native-function
// The native function handed to the movie with watch(). The movie calls it
// with ([track, event]) through "FABridge__invokeJSFunction"; it runs on a
// worker and calls back into the movie through the track it was given.
void OnLibraryChanged(CASObject& args, CFlexBridge* bridge)
{
    CSampleControl* control = ControlOf(bridge);
    if (!control)
        return;
    try {
        CTranscript::Line("native fn", "called on worker " + ThreadName() + " with " +
                                           CTranscript::Describe(args));
        ASArray values;
        if (!CUtilityFunc::GetASValue(args, values) || values.size() < 2) {
            control->m_oNativeCalled.Set("unexpected arguments " + CTranscript::Describe(args));
            return;
        }
        const CASObject description = values[0].Call("describe");
        control->m_oNativeCalled.Set(CTranscript::Describe(values[1]) + " " +
                                     CTranscript::Describe(description));
    } catch (const std::exception& e) {
        // Nothing must leave a native function: the worker would only log it.
        control->m_oNativeCalled.Set(std::string("exception: ") + e.what());
    }
}
// @endregion

// Runs one step of the callback, reporting a bridge failure as the step's
// failure instead of ending the callback.
template <typename Step>
void Try(const char* what, Step step)
{
    try {
        step();
    } catch (const std::exception& e) {
        CTranscript::Expect(what, false, std::string("exception: ") + e.what());
    }
}

} // namespace

void CSampleWork::Execute()
{
    CFlexBridge* bridge = static_cast<CFlexBridge*>(m_pBridge);
    CSampleControl* control = ControlOf(bridge);
    CTranscript::Line("callback", "default callback runs on worker " + ThreadName() +
                                      " for bridge \"" + bridge->m_sName + "\", Flash id " +
                                      std::to_string(bridge->m_iFlashID));
    CTranscript::Expect("the callback's bridge is the sample movie's",
                        control && bridge->m_sName == CSampleControl::kBridgeName);
    if (!control) {
        g_oCallbackDone.Set("no control");
        return;
    }

    // @region calls
    CASObject root;
    Try("root object", [&] {
        bridge->Root(root);
        CTranscript::Expect("Root gives the movie's root object", root.GetType() == AS_INSTANCE,
                            CTranscript::Describe(root));
    });
    if (root.GetType() != AS_INSTANCE) {
        g_oCallbackDone.Set("no root");
        return;
    }

    Try("properties", [&] {
        CTranscript::ExpectValue("read property title", root.Call("gettitle"),
                                 "\"Ringtone library\"");
        // Numbers cross as doubles: the wire form writes an AS_INT as a
        // string, so a movie would receive "7".
        root.Call("setvolume", CASObject(7.0));
        CTranscript::ExpectValue("write property volume, read it back", root.Call("getvolume"),
                                 "7");
    });

    Try("methods", [&] {
        CTranscript::ExpectValue("call addTrack", root.Call("addTrack", "Morning.mp3", 30.0),
                                 "1");
        const CASObject track = root.Call("findTrack", "Morning.mp3");
        CTranscript::Expect("findTrack gives an object", track.GetType() == AS_INSTANCE,
                            CTranscript::Describe(track));
        CTranscript::ExpectValue("call a method of that object", track.Call("describe"),
                                 "\"Morning.mp3, 30 s\"");
    });
    // @endregion

    Try("an error in the movie", [&] {
        try {
            root.Call("removeTrack", "Nope.mp3");
            CTranscript::Expect("the movie's error reaches native code", false,
                                "no exception");
        } catch (const CBridgeException& e) {
            CTranscript::Expect("the movie's error reaches native code as CBridgeException",
                                std::string(e.what()).find("No track named Nope.mp3") !=
                                    std::string::npos,
                                e.what());
        }
    });

    Try("native function", [&] {
        // Passing the function pointer as an argument registers it with the
        // bridge; the movie gets a function reference it can call.
        // @region hand-over
        CTranscript::ExpectValue("hand the movie a native function",
                                 root.Call("watch", CASObject(&OnLibraryChanged)), "true");
        // @endregion
        CTranscript::ExpectValue("call addTrack again", root.Call("addTrack", "Bells.mid", 12.0),
                                 "2");
        std::string seen;
        const bool called = control->m_oNativeCalled.Wait(kDeadline, seen);
        CTranscript::Expect("the movie called the native function back, which called the "
                            "movie",
                            called && seen == "\"added\" \"Bells.mid, 12 s\"",
                            called ? seen : "not called in time");
    });

    Try("module library", [&] {
        CTranscript::ExpectValue("call loadCatalog", root.Call("loadCatalog", "T9"), "true");
        std::string seen;
        const bool arrived = control->m_oRingtonesArrived.Wait(kDeadline, seen);
        CTranscript::Expect("the module's answer reached the movie through message 1124",
                            arrived, arrived ? seen : "not in time");
        CTranscript::ExpectValue("the movie holds the module's list",
                                 root.Call("getringtones"),
                                 "[\"Classic.mid\", \"Bells.mid\", \"Morning.mp3\"]");
    });

    Try("posted call", [&] {
        const ASArray args{CASObject("Catalog loaded")};
        bridge->CallASFunction("showStatus", &args);
        std::string seen;
        const bool shown = control->m_oStatusShown.Wait(kDeadline, seen);
        CTranscript::Expect("a posted call ran in the movie", shown && seen == "Catalog loaded",
                            shown ? seen : "not in time");
    });

    g_oCallbackDone.Set("done");
}
