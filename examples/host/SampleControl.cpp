/*
 * Plays a small ringtone library on top of CTestMovie and joins it to the engine in both
 * directions. Call documents come in through Run and Deliver and end in the lambdas set up by
 * Script, which keep their state as properties of movie objects. Calls the other way leave through
 * CallHost for the engine's queue. Results that another thread waits for are passed on through the
 * CSampleEvent members.
 */
#include "SampleControl.h"

#include "Transcript.h"

const char* const CSampleControl::kBridgeName = "SampleBridge";

// Flag and text change under one lock, so a waiter that sees the flag also sees its text. A second
// Set replaces the text. Notifying after the lock is released spares the woken thread from
// blocking on it again.
void CSampleEvent::Set(const std::string& text)
{
    {
        std::lock_guard<std::mutex> guard(m_mtx);
        m_bSet = true;
        m_sText = text;
    }
    m_cv.notify_all();
}

bool CSampleEvent::Wait(std::chrono::milliseconds deadline, std::string& text)
{
    std::unique_lock<std::mutex> lock(m_mtx);
    // The predicate covers a Set that came before this call, which then returns at once, as well
    // as spurious wake-ups. The flag is never cleared, so later waits succeed too. On a timeout
    // the caller's text is left untouched.
    if (!m_cv.wait_for(lock, deadline, [&] { return m_bSet; }))
        return false;
    text = m_sText;
    return true;
}

namespace {

std::string StringArg(const CMovieCall& call, size_t i)
{
    std::string text;
    if (i < call.m_vArgs.size())
        CUtilityFunc::GetASValue(call.m_vArgs[i], text);
    return text;
}

double NumberArg(const CMovieCall& call, size_t i)
{
    double number = 0;
    int32_t whole = 0;
    // A value that does not read as a double gets a second try as a whole number. A missing
    // argument gives 0.
    if (i < call.m_vArgs.size() && !CUtilityFunc::GetASValue(call.m_vArgs[i], number) &&
        CUtilityFunc::GetASValue(call.m_vArgs[i], whole))
        number = whole;
    return number;
}

} // namespace

CSampleControl::CSampleControl() : m_uiRoot(0)
{
    // The id must exist first, since the movie is built with it, and Script needs the finished
    // movie.
    m_iFlashID = CFlashIDManager::AddFlashPtr(this);
    m_pMovie.reset(new CTestMovie(m_iFlashID, kBridgeName));
    Script();
}

void CSampleControl::StartMovie()
{
    // Printed before Announce, so this line precedes those of any work the announcement sets off.
    CTranscript::Line("movie->engine", std::string("FABridge__bridgeInitialized([\"") + kBridgeName +
                                           "\"])  (the movie's bridge is ready)");
    m_pMovie->Announce();
}

std::string CSampleControl::Run(const std::string& document)
{
    return m_pMovie->Answer(document);
}

// Unlike Run, this drops the answer document: nobody waits for the result of a delivered text.
void CSampleControl::Deliver(const std::string& text)
{
    // A text that is a call document runs one of the movie's functions.
    m_pMovie->Answer(text);
}

void CSampleControl::CallHost(const std::string& function, const ASArray& args)
{
    CASRequest request;
    CFlexCall::BuildXML(function, args, request.m_sXML);
    // The id tells the engine which control is calling, so that a module's answer can find its way
    // back to Deliver.
    request.m_iFlashID = m_iFlashID;
    CTranscript::Line("movie->engine", CTranscript::DescribeDocument(request.m_sXML) +
                                           "  (AddCall, Flash id " + std::to_string(m_iFlashID) + ")");
    CFlexCallQueue::AddCall(request);
}

// The scripted movie. Library (the root): accessors title, volume,
// ringtones, status; methods addTrack(name, seconds) -> count,
// findTrack(name) -> Track, removeTrack(name), watch(fn), loadCatalog(model).
// Track: accessors name, seconds; method describe() -> "name, n s".
// Functions of the bridge: onRingtones(model, names), showStatus(text).
void CSampleControl::Script()
{
    CTestMovie& movie = *m_pMovie;
    movie.DescribeType("Library", {"addTrack", "findTrack", "removeTrack", "watch", "loadCatalog"},
                       {"title", "volume", "ringtones", "status"});
    movie.DescribeType("Track", {"describe"}, {"name", "seconds"});

    movie.SetMethod("Library", "addTrack", [](CMovieCall& c) {
        const std::string name = StringArg(c, 0);
        const uint32_t track = c.m_oMovie.NewObject("Track");
        c.m_oMovie.SetProperty(track, "name", CASObject(name));
        c.m_oMovie.SetProperty(track, "seconds", CASObject(NumberArg(c, 1)));
        // The prefix keeps track names apart from the library's own properties: a track called
        // "title" is stored as "track:title".
        c.m_oMovie.SetProperty(c.m_uiSelf, "track:" + name, CTestMovie::ObjectRef(track));
        double count = 0;
        CUtilityFunc::GetASValue(c.m_oMovie.Property(c.m_uiSelf, "count"), count);
        // Script sets no count, so the first call starts from the 0 above, then stores and returns
        // 1.
        c.m_oMovie.SetProperty(c.m_uiSelf, "count", CASObject(++count));
        // A watcher hears of every new track, with the track itself.
        const CASObject watcher = c.m_oMovie.Property(c.m_uiSelf, "watcher");
        if (watcher.GetType() == AS_CPPINSTANCE) {
            CTranscript::Line("movie->engine", "FABridge__invokeJSFunction(function#" +
                                                   watcher.GetCPPInstance()->m_sID + ", [object#" +
                                                   std::to_string(track) + ", \"added\"])");
            // The track is already stored and counted here, so a native function that looks it up
            // can find it.
            c.m_oMovie.InvokeNative(watcher.GetCPPInstance()->m_sID,
                                    ASArray{CTestMovie::ObjectRef(track), CASObject("added")});
        }
        return CASObject(count);
    });
    movie.SetMethod("Track", "describe", [](CMovieCall& c) {
        std::string name;
        double seconds = 0;
        CUtilityFunc::GetASValue(c.m_oMovie.Property(c.m_uiSelf, "name"), name);
        CUtilityFunc::GetASValue(c.m_oMovie.Property(c.m_uiSelf, "seconds"), seconds);
        // Describe drops needless decimals: "Bells.mid" with 12.0 seconds gives "Bells.mid, 12 s".
        return CASObject(name + ", " + CTranscript::Describe(CASObject(seconds)) + " s");
    });
    movie.SetMethod("Library", "findTrack", [](CMovieCall& c) {
        const CASObject track = c.m_oMovie.Property(c.m_uiSelf, "track:" + StringArg(c, 0));
        // The type test turns both a name never added and a removed one into null.
        return track.GetType() == AS_INSTANCE ? track : CASObject();
    });
    movie.SetMethod("Library", "removeTrack", [](CMovieCall& c) {
        const std::string name = StringArg(c, 0);
        if (c.m_oMovie.Property(c.m_uiSelf, "track:" + name).GetType() != AS_INSTANCE)
            return CTestMovie::Error("No track named " + name);
        // Removal overwrites the reference with null. The type test above then fails for this
        // name, so removing it twice gives the error.
        c.m_oMovie.SetProperty(c.m_uiSelf, "track:" + name, CASObject());
        return CASObject(true);
    });
    movie.SetMethod("Library", "watch", [](CMovieCall& c) {
        if (c.m_vArgs.empty() || c.m_vArgs[0].GetType() != AS_CPPINSTANCE)
            return CTestMovie::Error("watch needs a function");
        // There is one watcher slot: a later watch replaces the earlier function.
        c.m_oMovie.SetProperty(c.m_uiSelf, "watcher", c.m_vArgs[0]);
        return CASObject(true);
    });
    // The catalogue comes from two module libraries; the wallpaper one is not
    // installed, which the engine writes to the exception log. Asked in this
    // order, the missing one is taken by a worker before the ringtones'
    // answer can arrive.
    movie.SetMethod("Library", "loadCatalog", [this](CMovieCall& c) {
        const CASObject model(StringArg(c, 0));
        CallHost("ExecuteLocalFunction", ASArray{CASObject("WallpaperModule.Wallpapers"), model});
        CallHost("ExecuteLocalFunction", ASArray{CASObject("SampleModule.Ringtones"), model});
        // True says only that both calls were handed over; the list itself arrives later through
        // onRingtones.
        return CASObject(true);
    });

    // The lambda reads m_uiRoot when it runs, not when it is registered, so it may be set up
    // before the root is made below.
    movie.SetFunction("onRingtones", [this](CMovieCall& c) {
        if (c.m_vArgs.size() >= 2)
            c.m_oMovie.SetProperty(m_uiRoot, "ringtones", c.m_vArgs[1]);
        // Set after the property, so a woken thread finds the list in place. For model T9 the text
        // is ["T9", ["Classic.mid", "Bells.mid", "Morning.mp3"]].
        m_oRingtonesArrived.Set(CTranscript::Describe(CASObject(c.m_vArgs)));
        return CASObject();
    });
    movie.SetFunction("showStatus", [this](CMovieCall& c) {
        c.m_oMovie.SetProperty(m_uiRoot, "status", CASObject(StringArg(c, 0)));
        m_oStatusShown.Set(StringArg(c, 0));
        return CASObject();
    });

    m_uiRoot = movie.NewObject("Library");
    movie.SetRoot(m_uiRoot);
    movie.SetProperty(m_uiRoot, "title", CASObject("Ringtone library"));
    movie.SetProperty(m_uiRoot, "volume", CASObject(5.0));
}
