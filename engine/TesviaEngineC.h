/* TesviaEngineC: the engine's C interface, for hosts built by any compiler or
 * written in another language. It stands beside the C++ class interface of
 * TesviaEngine.h and drives the same engine; no C++ object crosses it.
 *
 * Conventions that hold for every function below:
 * - Calling convention: __cdecl on Windows (TESVIA_CALL), the platform's C
 *   convention elsewhere. TesviaEngine.dll exports every function by its
 *   plain, undecorated name.
 * - Every function that can fail returns a TesviaStatus; TESVIA_OK is 0.
 *   After a failure TesviaLastError() gives the calling thread's text of it
 *   (a bridge exception's text, the name of a refused argument). A success
 *   leaves that text as it was. No C++ exception ever leaves a function.
 * - Text crosses as bytes with a length, in the system's ANSI code page, as
 *   everywhere in the engine; no function converts character sets. A null
 *   pointer with length 0 is empty text; a null pointer with a length above
 *   0 is refused with TESVIA_E_NULL_ARGUMENT. Text handed in is copied.
 *   Member, class and function names end at no NUL byte: one inside a name
 *   is refused with TESVIA_E_INVALID_ARGUMENT.
 * - Output pointers must not be null (TESVIA_E_NULL_ARGUMENT). On failure
 *   an output is left unchanged.
 * - Text handed out (const char* with a length) points into the engine's
 *   value or message and stays valid while that value lives unchanged, or
 *   until the message is released. It is not NUL-terminated as far as the
 *   length goes: use the length.
 *
 * Handles:
 * - TesviaValue: one value owned by the caller, made by a TesviaValueNew...
 *   function or handed out by the engine (results, copies, elements), and
 *   freed with TesviaValueFree. A handle is a number the engine never hands
 *   out twice while the process runs (until about 4 billion values on
 *   32-bit Windows), so a freed or made-up handle is refused with
 *   TESVIA_E_BAD_HANDLE. 0 is never a value. Not detectable: a value used
 *   from two threads at once (as in C++, a value belongs to one thread at a
 *   time; a copy may go to another thread).
 * - TesviaBridge: one movie's bridge. Every use checks that the bridge is
 *   still registered, so a removed or cleaned-up bridge is refused with
 *   TESVIA_E_BAD_HANDLE. Not detectable: a bridge made later at the same
 *   address as a deleted one.
 * - Object handles (values of kind TESVIA_INSTANCE) belong to their bridge:
 *   calls through one whose bridge is gone are refused with
 *   TESVIA_E_BAD_HANDLE. Not detectable: a handle kept across
 *   TesviaBridgeCleanup while a new bridge took its bridge id.
 *
 * Threads: unless a function says otherwise it may be called from any
 * thread. The order of a host's calls is that of the C++ interface: see
 * docs/host-guide.md, "A host in C".
 */
#ifndef TESVIA_ENGINE_C_H
#define TESVIA_ENGINE_C_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  define TESVIA_CALL __cdecl
#  if defined(TESVIA_ENGINE_BUILD)
#    define TESVIA_C_API __declspec(dllexport)
#  else
#    define TESVIA_C_API __declspec(dllimport)
#  endif
#else
#  define TESVIA_CALL
#  define TESVIA_C_API __attribute__((visibility("default")))
#endif

/* A string literal as the pair (bytes, length) the functions take. */
#define TESVIA_TEXT(literal) (literal), (sizeof(literal) - 1)

#ifdef __cplusplus
extern "C" {
#endif

typedef enum TesviaStatus {
    TESVIA_OK = 0,
    /* A required pointer is null, or text is null with a length above 0. */
    TESVIA_E_NULL_ARGUMENT = 1,
    /* A freed, foreign or engine-held value handle, or a bridge that is no
     * longer registered. */
    TESVIA_E_BAD_HANDLE = 2,
    /* The value is not of the kind the function reads or calls. */
    TESVIA_E_WRONG_KIND = 3,
    /* TesviaInit has not been called yet. */
    TESVIA_E_NOT_INITIALIZED = 4,
    /* Called on a thread the function is not for (a call-queue worker). */
    TESVIA_E_WRONG_THREAD = 5,
    /* The bridge refused the call or the movie reported an error: the last
     * error text is the bridge exception's (the movie's own text for an
     * ActionScript error). */
    TESVIA_E_BRIDGE = 6,
    /* No such element: an absent key, an index past the end, no bridge for
     * a Flash id. */
    TESVIA_E_NOT_FOUND = 7,
    /* An argument out of its range (a NUL inside a name, a function's
     * request refused by the engine as the C++ interface refuses it). */
    TESVIA_E_INVALID_ARGUMENT = 8,
    TESVIA_E_NO_MEMORY = 9,
    /* Every native-function slot is taken (see TesviaValueNewFunction). */
    TESVIA_E_LIMIT = 10,
    /* Any other failure inside the engine; the last error text says which. */
    TESVIA_E_FAILED = 11
} TesviaStatus;

/* Kinds of values; the numbers are the engine's. */
typedef enum TesviaKind {
    TESVIA_NULL = 0,
    TESVIA_STRING = 1,
    TESVIA_INT = 2,
    TESVIA_NUMBER = 3,
    TESVIA_ARRAY = 4,
    TESVIA_OBJECT = 5,
    TESVIA_BOOLEAN = 6,
    TESVIA_INSTANCE = 7,    /* an ActionScript object of a movie */
    TESVIA_FUNCTION = 8     /* a native function */
} TesviaKind;

typedef struct TesviaValueHandle* TesviaValue;
typedef struct TesviaBridgeHandle* TesviaBridge;

/* The host-window messages (WM_USER + 100 and WM_USER + 102):
 * - TESVIA_MESSAGE_CALLBACK: wParam is text for the movie whose Flash id is
 *   lParam. Read it with TesviaMessageText, deliver it, then release it
 *   with TesviaMessageRelease.
 * - TESVIA_MESSAGE_ASREQUEST: wParam is a call document to run in a movie,
 *   lParam the engine's request record: TesviaRequestRecord gives the Flash
 *   id of the control and the response id for TesviaAddResponse. Release
 *   the document with TesviaMessageRelease; the record stays the engine's
 *   and is readable only while the message is handled. */
enum {
    TESVIA_MESSAGE_CALLBACK = 0x0400 + 100,
    TESVIA_MESSAGE_ASREQUEST = 0x0400 + 102
};

/* A native function that ActionScript calls. `args` is the movie's
 * argument list (kind TESVIA_ARRAY, unpacked: object references are
 * TESVIA_INSTANCE values that can be called); the engine holds it and frees
 * it when the function returns, so copy what must be kept and never free
 * it (refused). `bridge` is the bridge the call came through. Runs on a
 * call-queue worker with no engine lock held; it may call into the movie. */
typedef void (TESVIA_CALL* TesviaNativeFunction)(TesviaValue args, TesviaBridge bridge,
                                                 void* userData);

/* A default callback: runs once for each new bridge it matches, on the
 * worker that made the bridge, before any call of the movie is taken by
 * that worker. It may call into the movie. */
typedef void (TESVIA_CALL* TesviaBridgeCallback)(TesviaBridge bridge, void* userData);

/* The host window of the native (non-Windows) engine, as C functions:
 * - send: deliver the message to the window's thread and return only when
 *   it has been handled there (handle it at once when called on that
 *   thread); the result is the handler's.
 * - post: queue the message and return at once; 0 when it could not be
 *   queued (then the message's text stays the engine's).
 * - isWindowThread: non-zero when the calling thread is the window's.
 * All three are called from any engine thread with no engine lock held. */
typedef struct TesviaHostWindow {
    intptr_t (TESVIA_CALL* send)(void* userData, unsigned msg, uintptr_t wParam, intptr_t lParam);
    int (TESVIA_CALL* post)(void* userData, unsigned msg, uintptr_t wParam, intptr_t lParam);
    int (TESVIA_CALL* isWindowThread)(void* userData);
    void* userData;
} TesviaHostWindow;

/* ---- Errors ---------------------------------------------------------- */

/* The calling thread's text of its last failure ("" before any); NUL-
 * terminated, valid until the thread's next failing call. Never null. */
TESVIA_C_API const char* TESVIA_CALL TesviaLastError(void);

/* ---- Logs ------------------------------------------------------------ */

/* The engine log stream, written to `path` (rewritten). Host only, before
 * TesviaStart; a second TesviaLogInit without TesviaLogUninit, or a path
 * that cannot be opened, leaves the stream failed, quietly (TESVIA_OK). */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaLogInit(const char* path, size_t length);
/* Closes the stream. Host only, after TesviaStop. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaLogUninit(void);
/* One line on the engine log stream ("\r\n" is added). Any thread. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaLogWriteLine(const char* text, size_t length);
/* The trace of every crossing of the bridge into `path` (truncated), each
 * document cut after `maxDocumentBytes` bytes; empty text stops it.
 * TESVIA_E_FAILED, with a line on the engine log stream, when the file
 * cannot be opened (the trace is off then). Any thread. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaLogTrace(const char* path, size_t length,
                                                     uint32_t maxDocumentBytes);

/* ---- The call queue and the host window ------------------------------ */

/* Records the host window and fills the handler table. Windows: `window`
 * is the HWND of the window that owns the Flash controls. Elsewhere: a
 * TesviaHostWindow, copied (the functions and user data must stay usable
 * until the engine stops sending, after TesviaStop). Null: no window
 * (messages are dropped, their texts freed by the engine). Host only,
 * before the first TesviaAddCall and TesviaStart, never while a call is in
 * progress; a later call only replaces the window. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaInit(void* window);
/* `workers` worker threads (none for 0 or less: calls wait); while
 * workers run it adds more. Host threads, one at a time: on a worker
 * TESVIA_E_WRONG_THREAD, nothing changes. TESVIA_E_NOT_INITIALIZED before
 * TesviaInit. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaStart(int32_t workers);
/* Ends the workers (busy ones when their handler returns); calls not yet
 * taken stay queued. Host threads, one at a time; never on the window's
 * thread while workers may send to it (it warns on the log and waits). On
 * a worker TESVIA_E_WRONG_THREAD, nothing changes. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaStop(void);
/* Queues a copy of a control's ExternalInterface call document, with the
 * control's Flash id, and returns at once. Any thread, the window's too.
 * TESVIA_E_NOT_INITIALIZED before TesviaInit. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaAddCall(const char* document, size_t length,
                                                    int32_t flashID);
/* Hands the movie's answer document to the request waiting for
 * `responseID` (from TesviaRequestRecord). `taken` (may be null) becomes 1
 * when a request waited for it, 0 when none did (every answer to a posted
 * request; not a failure). Any thread. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaAddResponse(uint32_t responseID, const char* document,
                                                        size_t length, int* taken);
/* After this many milliseconds unanswered, a request gets one line on the
 * engine log stream (0: off; default 10000). Any thread. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaSetUnansweredWarning(uint32_t milliseconds);
/* Sends `text` to the control `flashID` as message 1124 and returns when
 * the window has handled it (empty text is sent too). Any thread but the
 * window's. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaSendText(int32_t flashID, const char* text,
                                                     size_t length);

/* The window's side of the two messages. They take the message's own
 * parameters. Not detectable: parameters of another message, or a text
 * already released. */
/* The text a message 1124 or 1126 carries (wParam). */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaMessageText(uintptr_t wParam, const char** bytes,
                                                        size_t* length);
/* The record of a message 1126 (lParam): the control's Flash id, the
 * response id to answer with, and whether a caller waits for the answer
 * (1: a sent request; 0: a posted one, whose answer the engine ignores).
 * Read it before anything answers the request. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaRequestRecord(intptr_t lParam, int32_t* flashID,
                                                          uint32_t* responseID, int* awaited);
/* Frees the text of a message 1124 or 1126 inside the engine; the window
 * owns it from the moment it receives the message and must release it
 * once. Window thread (or whichever thread the window hands it to). */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaMessageRelease(uintptr_t wParam);

/* ---- Flash ids ------------------------------------------------------- */

/* The host's numbering of its controls: a control's Flash id is its
 * position in this list. Never owned. No lock: the host serialises its own
 * use of these four. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaFlashAdd(void* control, int32_t* flashID);
/* TESVIA_E_NOT_FOUND for a control not listed (and, for TesviaFlashGet,
 * for an id that names none). */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaFlashRemove(void* control);
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaFlashGet(uint32_t flashID, void** control);
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaFlashID(void* control, int32_t* flashID);

/* ---- Bridges --------------------------------------------------------- */

/* The registered bridge with the lowest bridge id whose movie has this
 * Flash id; TESVIA_E_NOT_FOUND when none. Any thread. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaBridgeByFlashID(int32_t flashID, TesviaBridge* bridge);
/* The bridge's Flash id, bridge id and name. The name stays valid while
 * the bridge lives. Any thread. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaBridgeInfo(TesviaBridge bridge, int32_t* flashID,
                                                       uint32_t* bridgeID, const char** name,
                                                       size_t* nameLength);
/* Removes the bridge of a reloaded movie and deletes it, with its object
 * handles. No call through it may be in progress, on any thread (not
 * detectable). Host threads; on a worker TESVIA_E_WRONG_THREAD. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaBridgeRemove(TesviaBridge bridge);
/* Deletes every bridge and default callback; bridge ids start again at 0.
 * Host threads, after TesviaStop: while a call-queue handler runs it is
 * refused with TESVIA_E_WRONG_THREAD (and a line on the engine log stream),
 * nothing deleted. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaBridgeCleanup(void);
/* `callback` runs for every bridge added later (bridgeID -1) or only for
 * the one that gets `bridgeID`. The engine keeps the pair until
 * TesviaBridgeCleanup; `userData` must stay usable that long. Host threads,
 * before the movies start. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaRegisterDefaultCallback(TesviaBridgeCallback callback,
                                                                    void* userData,
                                                                    int32_t bridgeID);

/* ---- Values ---------------------------------------------------------- */

/* New values, owned by the caller until TesviaValueFree. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueNewNull(TesviaValue* value);
/* Any non-zero `flag` is true. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueNewBoolean(int flag, TesviaValue* value);
/* Kind TESVIA_INT. It reaches a movie as text: numbers for ActionScript
 * are TESVIA_NUMBER. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueNewInt(int32_t number, TesviaValue* value);
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueNewNumber(double number, TesviaValue* value);
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueNewString(const char* bytes, size_t length,
                                                           TesviaValue* value);
/* An array of copies of `count` items (items may be null for 0). */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueNewArray(const TesviaValue* items, size_t count,
                                                          TesviaValue* value);
/* An empty object (string keys to values). */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueNewObject(TesviaValue* value);
/* A native function value: passed as an argument of a method call it is
 * registered with the target's bridge, and the movie receives a function
 * it can call. Each distinct pair (function, userData) takes one of 1024
 * slots for the rest of the process (the movie may keep its reference
 * forever); making the same pair again reuses its slot. TESVIA_E_LIMIT
 * when every slot is taken. `userData` must stay usable while a movie may
 * call the function. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueNewFunction(TesviaNativeFunction function,
                                                             void* userData, TesviaValue* value);
/* A deep copy, owned by the caller. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueCopy(TesviaValue value, TesviaValue* copy);
/* Frees a value the caller owns; 0 is accepted and does nothing. The
 * arguments of a native function are the engine's: refused. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueFree(TesviaValue value);

/* How many values are alive now in the whole process: the caller's and
 * those the engine holds for a native function running now. A host that
 * freed what it made sees 0 once no native function runs. Any thread. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValuesLive(size_t* count);

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueKind(TesviaValue value, TesviaKind* kind);
/* Typed reads: TESVIA_E_WRONG_KIND (output unchanged) unless the kind
 * matches. An integer read takes TESVIA_INT and TESVIA_NUMBER (values from
 * a movie are numbers; the fraction is dropped). */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueGetBoolean(TesviaValue value, int* flag);
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueGetInt(TesviaValue value, int32_t* number);
/* TESVIA_NUMBER and TESVIA_INT. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueGetNumber(TesviaValue value, double* number);
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueGetString(TesviaValue value, const char** bytes,
                                                           size_t* length);
/* An object handle: its instance id and its bridge's id. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueGetInstance(TesviaValue value, const char** id,
                                                             size_t* idLength, uint32_t* bridgeID);
/* A native function value: its native-function id (empty until a bridge
 * registered it) and that bridge's id. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueGetFunction(TesviaValue value, const char** id,
                                                             size_t* idLength, uint32_t* bridgeID);

/* Arrays. TesviaArrayGet hands out a copy of the element. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaArrayLength(TesviaValue array, size_t* count);
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaArrayGet(TesviaValue array, size_t index,
                                                     TesviaValue* item);
/* Appends a copy of `item` (it may be the array itself). */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaArrayAppend(TesviaValue array, TesviaValue item);

/* Objects, keys in ascending byte-wise order. A key handed out stays valid
 * until the object changes. TesviaObjectGet hands out a copy. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaObjectCount(TesviaValue object, size_t* count);
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaObjectKey(TesviaValue object, size_t index,
                                                      const char** key, size_t* keyLength);
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaObjectGet(TesviaValue object, const char* key,
                                                      size_t keyLength, TesviaValue* item);
/* Sets the key to a copy of `item`, replacing what was there. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaObjectSet(TesviaValue object, const char* key,
                                                      size_t keyLength, TesviaValue item);

/* ---- Calls into ActionScript ----------------------------------------- */

/* Every function here that gives a result sends its request to the host
 * window and waits until the answer has come back through
 * TesviaAddResponse; the result is a new value owned by the caller (kind
 * TESVIA_NULL when the movie sent none). The Post functions send and return
 * at once. Any thread; on the host window's own thread a waiting call
 * returns only when the window answers the request while it handles the
 * message (nobody else can). Calls through one bridge may come from several threads at once. The
 * movie's errors and refused calls (a member its type does not list, a
 * setter given other than one argument) give TESVIA_E_BRIDGE with the text.
 * Arguments are copied as they are sent; (null, 0) is no argument. */

/* The movie's root object (TESVIA_INSTANCE). */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaBridgeRoot(TesviaBridge bridge, TesviaValue* root);
/* A method of an object (TESVIA_INSTANCE), waiting for its result. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueCall(TesviaValue target, const char* method,
                                                      size_t methodLength,
                                                      const TesviaValue* args, size_t count,
                                                      TesviaValue* result);
/* A method of an object, posted: nothing waits for it. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValuePost(TesviaValue target, const char* method,
                                                      size_t methodLength,
                                                      const TesviaValue* args, size_t count);
/* A property of an object: read, and written (waits until written). */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueGet(TesviaValue target, const char* property,
                                                     size_t propertyLength, TesviaValue* result);
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueSet(TesviaValue target, const char* property,
                                                     size_t propertyLength, TesviaValue item);
/* A new object of an ActionScript class, and the class's own reference. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaBridgeCreate(TesviaBridge bridge, const char* className,
                                                         size_t classNameLength,
                                                         TesviaValue* object);
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaBridgeClassRef(TesviaBridge bridge,
                                                           const char* className,
                                                           size_t classNameLength,
                                                           TesviaValue* reference);
/* A function of the movie's bridge by name, waiting, and posted. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaBridgeCall(TesviaBridge bridge, const char* function,
                                                       size_t functionLength,
                                                       const TesviaValue* args, size_t count,
                                                       TesviaValue* result);
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaBridgePost(TesviaBridge bridge, const char* function,
                                                       size_t functionLength,
                                                       const TesviaValue* args, size_t count);

/* ---- Call documents -------------------------------------------------- */

/* The invoke document that calls `function` with the arguments, on one
 * line, as a new string value. A native function value without an id
 * cannot be written: TESVIA_E_BRIDGE. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaBuildCall(const char* function, size_t functionLength,
                                                      const TesviaValue* args, size_t count,
                                                      TesviaValue* document);
/* The same for a module function's result: an empty name or "noreturn"
 * gives empty text, which sends nothing to the movie. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaBuildFunctionCall(const char* function,
                                                              size_t functionLength,
                                                              const TesviaValue* args,
                                                              size_t count,
                                                              TesviaValue* document);

/* ---- Module functions in C ------------------------------------------ */

/* "ExecuteLocalFunction" of Module.Function looks up the export Function
 * and calls it in its C++ form (see docs/contracts.md). Only when the module
 * has no export of that name does it look up TESVIA_MODULE_C_PREFIX
 * followed by the name (TesviaC_Function) and call that as a
 * TesviaModuleFunction; a module that exports both gets the C++ form
 * called. When neither is exported, the failure records name Function.
 *
 * A C module function is exported by its plain name, cdecl (TESVIA_CALL):
 *
 *   __declspec(dllexport) void TESVIA_CALL TesviaC_Convert(TesviaValue args,
 *                                                         TesviaModuleResult result);
 *
 * `args` is the argument list (kind TESVIA_ARRAY): the calling control's
 * Flash id (TESVIA_INT) first, then the movie's arguments in order. The
 * engine holds it for the call and frees it afterwards (TesviaValueFree of
 * it is refused); elements read from it are the caller's to free as always.
 * `result` stands for the text sent back to the calling control (message
 * 1124), empty on entry: set it with TesviaModuleSetResult; empty text sends
 * nothing. Both are valid only until the function returns.
 *
 * Threads: it runs on the call-queue worker that took the call, with no
 * engine lock held, and several workers may run it at once. It may use the
 * whole C interface (building call documents, calls into movies). */
#define TESVIA_MODULE_C_PREFIX "TesviaC_"

typedef struct TesviaModuleResultHandle* TesviaModuleResult;
typedef void (TESVIA_CALL* TesviaModuleFunction)(TesviaValue args, TesviaModuleResult result);

/* Replaces the text of a module function's result. Only on the thread
 * running that function, while it runs: any other `result` (a finished
 * call's, another thread's, made up) is refused with TESVIA_E_BAD_HANDLE. */
TESVIA_C_API TesviaStatus TESVIA_CALL TesviaModuleSetResult(TesviaModuleResult result,
                                                           const char* bytes, size_t length);

#ifdef __cplusplus
}
#endif

#endif /* TESVIA_ENGINE_C_H */
