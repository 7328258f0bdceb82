/* A host in C: the worked example of the sample host, through the engine's
 * C interface alone. It opens its window, starts the engine, lets the movie
 * stand-in announce its bridge and runs, from a default callback:
 * the root and a method call, a property read and written, an object made
 * and a class reference, a native function the movie calls with values of
 * every kind (and that calls back with values of every kind), an
 * ActionScript error, a posted call, a movie function, a C module function
 * reached through "ExecuteLocalFunction"; then it stops the engine and
 * checks that every value was freed. Prints "c host: ok" and exits with 0
 * when every check passed, or one "FAILED" line per failed check. */
#include <stdio.h>
#include <string.h>

#include <TesviaEngineC.h>
#include <TestMovieC.h>

#include "CHostWindow.h"

/* Waits: generous, for slow sanitizer and Wine runs. */
#define DEADLINE_MS 60000u

typedef struct Host {
    TesviaTestMovie* movie;
    int32_t flashID;
    CHostEvent* done;        /* the callback ran to its end */
    CHostEvent* nativeDone;  /* the native function ran to its end */
    CHostEvent* textArrived; /* a message 1124 arrived */
    CHostEvent* postedArrived; /* a posted request arrived */
    char text[512];          /* its text; guarded by HostLock */
    int failures;            /* guarded by HostLock */
} Host;

static void Check(Host* host, int ok, const char* what)
{
    if (ok)
        return;
    HostLock();
    ++host->failures;
    printf("FAILED: %s (last error: %s)\n", what, TesviaLastError());
    fflush(NULL);
    HostUnlock();
}

/* ---- the window: the engine's two messages ---- */

/* @region window */
static void OnMessage(void* user, unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    Host* host = (Host*)user;
    const char* bytes = NULL;
    size_t length = 0;
    if (TesviaMessageText(wParam, &bytes, &length) != TESVIA_OK)
        return;
    if (msg == TESVIA_MESSAGE_CALLBACK) {
        /* Text for the movie lParam names; a real host hands it to that
         * control's CallFunction. */
        HostLock();
        if (length >= sizeof host->text)
            length = sizeof host->text - 1;
        memcpy(host->text, bytes, length);
        host->text[length] = '\0';
        HostUnlock();
        HostEventSet(host->textArrived);
    } else if (msg == TESVIA_MESSAGE_ASREQUEST) {
        /* A request to run in the control the record names; the movie's
         * answer goes to TesviaAddResponse with the record's response id. */
        int32_t flashID = 0;
        uint32_t responseID = 0;
        int awaited = 0;
        if (TesviaRequestRecord(lParam, &flashID, &responseID, &awaited) == TESVIA_OK &&
            flashID == host->flashID) {
            if (!awaited)
                HostEventSet(host->postedArrived); /* nobody waits for this one */
            TesviaTestMovie_OnRequest(host->movie, bytes, length, responseID);
        }
    }
    TesviaMessageRelease(wParam); /* ours from the moment it arrived */
}
/* @endregion */

/* The movie's own calls and its answers go to the engine. */
static void TESVIA_TEST_MOVIE_CALL ToAddCall(void* user, const char* xml, size_t length,
                                             int32_t flashID)
{
    (void)user;
    TesviaAddCall(xml, length, flashID);
}

static void TESVIA_TEST_MOVIE_CALL ToAddResponse(void* user, uint32_t responseID, const char* xml,
                                                 size_t length)
{
    (void)user;
    TesviaAddResponse(responseID, xml, length, NULL);
}

/* ---- the movie's graph ---- */

/* Library.watch(fn): calls fn back with a value of every kind the movie
 * can send. */
static void TESVIA_TEST_MOVIE_CALL Watch(void* user, TesviaTestMovieCall* call)
{
    char function[32], root[160], args[512];
    (void)user;
    if (TesviaTestMovieCall_ArgFunction(call, 0, function, sizeof function) == 0) {
        TesviaTestMovieCall_ReturnError(call, "watch needs a function");
        return;
    }
    TesviaTestMovie_ObjectXml(TesviaTestMovieCall_Self(call), root, sizeof root);
    sprintf(args,
            "<true/><number>7</number><number>2.5</number><string>a&amp;b</string>"
            "<array><property id=\"0\"><number>1</number></property>"
            "<property id=\"1\"><string>a</string></property></array>"
            "<object><property id=\"k\"><string>v</string></property></object>%s",
            root);
    TesviaTestMovie_InvokeNative(TesviaTestMovieCall_Movie(call), function, args);
}

/* Library.echo(...): its arguments back, as one array. */
static void TESVIA_TEST_MOVIE_CALL Echo(void* user, TesviaTestMovieCall* call)
{
    char result[2048], arg[512];
    size_t i, used;
    (void)user;
    used = (size_t)sprintf(result, "<array>");
    for (i = 0; i < TesviaTestMovieCall_ArgCount(call); ++i) {
        if (TesviaTestMovieCall_Arg(call, i, arg, sizeof arg) >= sizeof arg ||
            used + strlen(arg) + 64 >= sizeof result) {
            TesviaTestMovieCall_ReturnError(call, "echo: arguments too long");
            return;
        }
        used += (size_t)sprintf(result + used, "<property id=\"%u\">%s</property>", (unsigned)i, arg);
    }
    sprintf(result + used, "</array>");
    TesviaTestMovieCall_Return(call, result);
}

static void TESVIA_TEST_MOVIE_CALL RemoveTrack(void* user, TesviaTestMovieCall* call)
{
    (void)user;
    TesviaTestMovieCall_ReturnError(call, "No such track: Nope.mp3");
}

static void TESVIA_TEST_MOVIE_CALL Version(void* user, TesviaTestMovieCall* call)
{
    (void)user;
    TesviaTestMovieCall_Return(call, "<string>1.0</string>");
}

static TesviaTestMovie* MakeMovie(int32_t flashID)
{
    TesviaTestMovie* movie = TesviaTestMovie_Create(flashID, "library");
    uint32_t root;
    if (!movie)
        return NULL;
    TesviaTestMovie_SetDelivery(movie, ToAddCall, ToAddResponse, NULL);
    TesviaTestMovie_DescribeType(movie, "Library", "addTrack,removeTrack,watch,echo,notify",
                                 "title,volume");
    TesviaTestMovie_SetMethodResult(movie, "Library", "addTrack", "<number>1</number>");
    TesviaTestMovie_SetMethod(movie, "Library", "removeTrack", RemoveTrack, NULL);
    TesviaTestMovie_SetMethod(movie, "Library", "watch", Watch, NULL);
    TesviaTestMovie_SetMethod(movie, "Library", "echo", Echo, NULL);
    TesviaTestMovie_DescribeType(movie, "Track", "describe", "");
    TesviaTestMovie_SetMethodResult(movie, "Track", "describe", "<string>a track</string>");
    TesviaTestMovie_DescribeType(movie, "TrackClass", "count", "");
    TesviaTestMovie_DefineClass(movie, "Track", "Track", "TrackClass");
    TesviaTestMovie_SetFunction(movie, "version", Version, NULL);
    root = TesviaTestMovie_NewObject(movie, "Library");
    TesviaTestMovie_SetProperty(movie, root, "title", "<string>Morning</string>");
    TesviaTestMovie_SetRoot(movie, root);
    return movie;
}

/* ---- values ---- */

static TesviaValue Number(double number)
{
    TesviaValue value = NULL;
    TesviaValueNewNumber(number, &value);
    return value;
}

static TesviaValue Text(const char* text)
{
    TesviaValue value = NULL;
    TesviaValueNewString(text, strlen(text), &value);
    return value;
}

static int IsKind(TesviaValue value, TesviaKind expected)
{
    TesviaKind kind = TESVIA_NULL;
    return TesviaValueKind(value, &kind) == TESVIA_OK && kind == expected;
}

static int IsText(TesviaValue value, const char* expected)
{
    const char* bytes = NULL;
    size_t length = 0;
    return TesviaValueGetString(value, &bytes, &length) == TESVIA_OK &&
           length == strlen(expected) && memcmp(bytes, expected, length) == 0;
}

static int IsNumber(TesviaValue value, double expected)
{
    double number = 0;
    return TesviaValueGetNumber(value, &number) == TESVIA_OK && number == expected;
}

/* The kind of element `index` of an array. */
static int ElementIs(TesviaValue array, size_t index, TesviaKind expected)
{
    TesviaValue item = NULL;
    int ok = TesviaArrayGet(array, index, &item) == TESVIA_OK && IsKind(item, expected);
    TesviaValueFree(item);
    return ok;
}

/* ---- the native function ---- */

/* @region native */
static void TESVIA_CALL OnLibraryChanged(TesviaValue args, TesviaBridge bridge, void* userData)
{
    Host* host = (Host*)userData;
    TesviaValue root = NULL, back = NULL, list = NULL, object = NULL, one = NULL, self = NULL;
    TesviaValue sent[8];
    size_t count = 0, i;
    int flag = 0;
    (void)bridge;

    /* What the movie sent: one value of every kind it has. */
    Check(host, TesviaArrayLength(args, &count) == TESVIA_OK && count == 7, "native: 7 arguments");
    Check(host, ElementIs(args, 0, TESVIA_BOOLEAN) && ElementIs(args, 1, TESVIA_NUMBER) &&
                    ElementIs(args, 2, TESVIA_NUMBER) && ElementIs(args, 3, TESVIA_STRING) &&
                    ElementIs(args, 4, TESVIA_ARRAY) && ElementIs(args, 5, TESVIA_OBJECT) &&
                    ElementIs(args, 6, TESVIA_INSTANCE),
          "native: the kinds the movie sent");
    TesviaArrayGet(args, 0, &one);
    Check(host, TesviaValueGetBoolean(one, &flag) == TESVIA_OK && flag == 1, "native: true");
    TesviaValueFree(one);
    TesviaArrayGet(args, 3, &one);
    Check(host, IsText(one, "a&b"), "native: the string");
    TesviaValueFree(one);
    Check(host, TesviaValueFree(args) == TESVIA_E_BAD_HANDLE, "native: the arguments are the engine's");
    /* @endregion */

    /* Back into the movie with a value of every kind the host can send;
     * the movie's echo gives them back as one array. */
    TesviaArrayGet(args, 6, &root);
    TesviaValueNewNull(&sent[0]);
    TesviaValueNewBoolean(0, &sent[1]);
    TesviaValueNewInt(5, &sent[2]); /* crosses as text: "5" */
    sent[3] = Number(-0.5);
    sent[4] = Text("x<y");
    TesviaValueNewArray(&sent[3], 2, &list);
    sent[5] = list;
    TesviaValueNewObject(&object);
    TesviaObjectSet(object, TESVIA_TEXT("n"), sent[3]);
    sent[6] = object;
    TesviaValueCopy(root, &self);
    sent[7] = self;
    Check(host, TesviaValueCall(root, TESVIA_TEXT("echo"), sent + 1, 7, &back) == TESVIA_OK,
          "native: echo");
    Check(host, TesviaArrayLength(back, &count) == TESVIA_OK && count == 7, "native: 7 echoed");
    Check(host, ElementIs(back, 0, TESVIA_BOOLEAN) && ElementIs(back, 1, TESVIA_STRING) &&
                    ElementIs(back, 2, TESVIA_NUMBER) && ElementIs(back, 3, TESVIA_STRING) &&
                    ElementIs(back, 4, TESVIA_ARRAY) && ElementIs(back, 5, TESVIA_OBJECT) &&
                    ElementIs(back, 6, TESVIA_INSTANCE),
          "native: the kinds echoed");
    TesviaArrayGet(back, 3, &one);
    Check(host, IsText(one, "x<y"), "native: the string echoed");
    TesviaValueFree(one);
    for (i = 0; i < 8; ++i)
        TesviaValueFree(sent[i]);
    TesviaValueFree(back);
    TesviaValueFree(root);
    HostEventSet(host->nativeDone);
}

/* ---- the default callback: the host's work with the movie ---- */

static void TESVIA_CALL OnBridge(TesviaBridge bridge, void* userData)
{
    Host* host = (Host*)userData;
    TesviaValue root = NULL, result = NULL, track = NULL, klass = NULL, watcher = NULL;
    TesviaValue args[2];
    const char* name = NULL;
    size_t nameLength = 0;
    int32_t flashID = -1;
    uint32_t bridgeID = 0;

    Check(host, TesviaBridgeInfo(bridge, &flashID, &bridgeID, &name, &nameLength) == TESVIA_OK &&
                    flashID == host->flashID && nameLength == 7 && memcmp(name, "library", 7) == 0,
          "the bridge's Flash id and name");
    Check(host, TesviaBridgeRoot(bridge, &root) == TESVIA_OK && IsKind(root, TESVIA_INSTANCE),
          "the root object");

    /* @region call */
    /* A method, waiting for its answer. */
    args[0] = Text("Bells.mid");
    args[1] = Number(12);
    Check(host, TesviaValueCall(root, TESVIA_TEXT("addTrack"), args, 2, &result) == TESVIA_OK &&
                    IsNumber(result, 1),
          "addTrack answers 1");
    TesviaValueFree(result);
    TesviaValueFree(args[0]);
    TesviaValueFree(args[1]);
    /* @endregion */

    /* A property read, written and read again. */
    Check(host, TesviaValueGet(root, TESVIA_TEXT("title"), &result) == TESVIA_OK &&
                    IsText(result, "Morning"),
          "title reads Morning");
    TesviaValueFree(result);
    args[0] = Number(7.5);
    Check(host, TesviaValueSet(root, TESVIA_TEXT("volume"), args[0]) == TESVIA_OK, "volume set");
    TesviaValueFree(args[0]);
    Check(host, TesviaValueGet(root, TESVIA_TEXT("volume"), &result) == TESVIA_OK &&
                    IsNumber(result, 7.5),
          "volume reads 7.5");
    TesviaValueFree(result);

    /* An object made by its class, and the class's own reference. */
    Check(host, TesviaBridgeCreate(bridge, TESVIA_TEXT("Track"), &track) == TESVIA_OK &&
                    IsKind(track, TESVIA_INSTANCE),
          "a Track made");
    Check(host, TesviaValueCall(track, TESVIA_TEXT("describe"), NULL, 0, &result) == TESVIA_OK &&
                    IsText(result, "a track"),
          "the Track describes itself");
    TesviaValueFree(result);
    Check(host, TesviaBridgeClassRef(bridge, TESVIA_TEXT("Track"), &klass) == TESVIA_OK &&
                    IsKind(klass, TESVIA_INSTANCE),
          "the Track class's reference");

    /* @region error */
    /* The movie's error arrives as a status with its text. */
    args[0] = Text("Nope.mp3");
    Check(host, TesviaValueCall(root, TESVIA_TEXT("removeTrack"), args, 1, &result) ==
                        TESVIA_E_BRIDGE &&
                    strstr(TesviaLastError(), "No such track: Nope.mp3") != NULL,
          "removeTrack fails with the movie's text");
    TesviaValueFree(args[0]);
    /* @endregion */

    /* @region handover */
    /* A native function handed over; the movie calls it back at once. */
    Check(host, TesviaValueNewFunction(OnLibraryChanged, host, &watcher) == TESVIA_OK,
          "a native function value");
    Check(host, TesviaValueCall(root, TESVIA_TEXT("watch"), &watcher, 1, &result) == TESVIA_OK &&
                    IsKind(result, TESVIA_NULL),
          "watch answers nothing");
    TesviaValueFree(result);
    Check(host, HostEventWait(host->nativeDone, DEADLINE_MS), "the native function ran");
    /* @endregion */

    /* A posted call: nothing waits for it; the movie still receives it. */
    args[0] = Text("posted");
    Check(host, TesviaValuePost(root, TESVIA_TEXT("notify"), args, 1) == TESVIA_OK, "notify posted");
    TesviaValueFree(args[0]);

    /* A function of the movie's bridge by name. */
    Check(host, TesviaBridgeCall(bridge, TESVIA_TEXT("version"), NULL, 0, &result) == TESVIA_OK &&
                    IsText(result, "1.0"),
          "the movie's function version");
    TesviaValueFree(result);

    TesviaValueFree(watcher);
    TesviaValueFree(klass);
    TesviaValueFree(track);
    TesviaValueFree(root);
    HostEventSet(host->done);
}

/* A module function written in C (testkit/modules/CModule.c), as the movie
 * calls it: its result comes back to the window as message 1124. */
static void CallModule(Host* host)
{
    TesviaValue args[2], document = NULL;
    const char* bytes = NULL;
    size_t length = 0;
    args[0] = Text("CModule.Describe");
    args[1] = Text("from C");
    Check(host, TesviaBuildCall(TESVIA_TEXT("ExecuteLocalFunction"), args, 2, &document) ==
                        TESVIA_OK &&
                    TesviaValueGetString(document, &bytes, &length) == TESVIA_OK &&
                    TesviaAddCall(bytes, length, host->flashID) == TESVIA_OK,
          "ExecuteLocalFunction queued");
    Check(host, HostEventWait(host->textArrived, DEADLINE_MS), "the module's text arrived");
    HostLock();
    Check(host, strstr(host->text, "string:from C") != NULL, "the module's text");
    HostUnlock();
    TesviaValueFree(document);
    TesviaValueFree(args[0]);
    TesviaValueFree(args[1]);
}

int main(void)
{
    Host host;
    CHostWindow* window;
    size_t live = 1;

    memset(&host, 0, sizeof host);
    host.done = HostEventNew();
    host.nativeDone = HostEventNew();
    host.textArrived = HostEventNew();
    host.postedArrived = HostEventNew();

    /* Before TesviaInit the queue refuses to start. */
    Check(&host, TesviaStart(1) == TESVIA_E_NOT_INITIALIZED, "start before init is refused");

    /* @region start */
    TesviaLogInit(TESVIA_TEXT("c-host-engine.log"));
    window = HostWindowOpen(OnMessage, &host);
    if (!window) {
        printf("FAILED: no window\n");
        return 1;
    }
    Check(&host, TesviaFlashAdd(&host, &host.flashID) == TESVIA_OK, "a Flash id");
    host.movie = MakeMovie(host.flashID);
    Check(&host, TesviaInit(HostWindowHandle(window)) == TESVIA_OK, "init");
    Check(&host, TesviaRegisterDefaultCallback(OnBridge, &host, -1) == TESVIA_OK, "callback");
    Check(&host, TesviaStart(4) == TESVIA_OK, "start");

    TesviaTestMovie_Announce(host.movie);
    Check(&host, HostEventWait(host.done, DEADLINE_MS), "the callback ran");
    /* @endregion */
    CallModule(&host);
    Check(&host, HostEventWait(host.postedArrived, DEADLINE_MS), "the window saw the posted call");
    /* Every request the movie received, the posted one too, is answered. */
    Check(&host, TesviaTestMovie_WaitForAnswers(host.movie, 13, DEADLINE_MS) == TESVIA_TEST_MOVIE_OK,
          "the movie received every request");

    /* @region end */
    Check(&host, TesviaStop() == TESVIA_OK, "stop");
    Check(&host, TesviaBridgeCleanup() == TESVIA_OK, "cleanup");
    Check(&host, TesviaValuesLive(&live) == TESVIA_OK && live == 0, "every value freed");
    TesviaInit(NULL);
    HostWindowClose(window);
    TesviaLogUninit();
    /* @endregion */
    TesviaTestMovie_Destroy(host.movie);
    HostEventFree(host.done);
    HostEventFree(host.nativeDone);
    HostEventFree(host.textArrived);
    HostEventFree(host.postedArrived);
    if (host.failures)
        return 1;
    printf("c host: ok\n");
    return 0;
}
