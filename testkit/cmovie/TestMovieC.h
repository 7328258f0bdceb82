/* The movie stand-in (testkit/movie) behind plain C functions, for hosts
 * that cannot use C++ objects of the engine's compiler: C programs of any
 * compiler and other languages (Python's ctypes). It plays a Flash movie's
 * ActionScript side: a graph of typed objects with methods and accessors,
 * classes for "create" and "classRef", functions, the announcement of its
 * bridge and calls of native functions, and it answers the engine's
 * requests (message 1126) as the ActionScript bridge does.
 *
 * Calling convention: every function is cdecl (the platform's default for C),
 * exported by its plain name; on Windows the DLL is TestMovieC.dll, elsewhere
 * TestMovieC.so.
 *
 * Values. Values cross as ExternalInterface XML text (one value, for
 * example "<number>5</number>", "<string>a&amp;b</string>", "<true/>",
 * "<null/>", "<array><property id=\"0\">...</property></array>",
 * "<object><property id=\"k\">...</property></object>"), in the bridge's
 * packed form: an object of the graph is the envelope
 * "<object><property id=\"type\"><number>1</number></property>
 *  <property id=\"value\"><number>ID</number></property></object>"
 * and a native function the same with type 3 and its native-function id;
 * TesviaTestMovie_ObjectXml and TesviaTestMovie_FunctionXml write them.
 * Values the movie hands out are written in that form too. As the engine
 * reads call documents, a "<null/>" among them is left out.
 *
 * Text out: functions that give text write it into (buffer, capacity) as
 * snprintf does (cut to capacity - 1 bytes, always NUL-terminated when
 * capacity > 0; a null buffer with capacity 0 only measures) and return its
 * full length without the NUL. Text in is NUL-terminated.
 *
 * Threads: every function may be called from any thread; one re-entrant
 * lock serialises a movie, as ActionScript is single-threaded. Method bodies
 * run under that lock (on the thread that delivers the request) and may call
 * the movie's functions, but must not wait for the engine.
 *
 * Ownership: the caller owns each movie from Create to Destroy and must
 * destroy it only once no request can reach it. A call record is valid only
 * while its body runs. The movie owns nothing of the caller's; user-data
 * pointers are handed back untouched.
 */
#ifndef TESVIA_TEST_MOVIE_C_H
#define TESVIA_TEST_MOVIE_C_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define TESVIA_TEST_MOVIE_CALL __cdecl
#else
#define TESVIA_TEST_MOVIE_CALL
#endif

typedef struct TesviaTestMovie TesviaTestMovie;
typedef struct TesviaTestMovieCall TesviaTestMovieCall;

/* Status of the functions that can fail. */
enum {
    TESVIA_TEST_MOVIE_OK = 0,
    TESVIA_TEST_MOVIE_BAD_ARGUMENT = 1, /* a null pointer, an unknown object */
    TESVIA_TEST_MOVIE_BAD_VALUE = 2,    /* value text that is not one value */
    TESVIA_TEST_MOVIE_TIMEOUT = 3
};

/* The movie's own calls (the announcement, calls of native functions): the
 * call document as the Flash control hands it to the host, with the movie's
 * Flash id. The host passes both to the engine's AddCall. */
typedef void(TESVIA_TEST_MOVIE_CALL* TesviaTestMovieCallSink)(void* user, const char* xml,
                                                            size_t length, int32_t flashID);
/* The movie's answer to request `responseID`: the host passes it to the
 * engine's AddResponse. */
typedef void(TESVIA_TEST_MOVIE_CALL* TesviaTestMovieAnswerSink)(void* user, uint32_t responseID,
                                                              const char* xml, size_t length);
/* A method or function body. It reads its call and leaves a result with one
 * of the TesviaTestMovieCall_Return functions (none: no value). Returns
 * nothing; runs under the movie's lock. */
typedef void(TESVIA_TEST_MOVIE_CALL* TesviaTestMovieMethod)(void* user, TesviaTestMovieCall* call);

/* A movie with the host's Flash id and its bridge name; null when out of
 * memory or `bridgeName` is null. */
TesviaTestMovie* TESVIA_TEST_MOVIE_CALL TesviaTestMovie_Create(int32_t flashID,
                                                              const char* bridgeName);
/* Ends the movie's answering thread and frees it. Null is ignored. */
void TESVIA_TEST_MOVIE_CALL TesviaTestMovie_Destroy(TesviaTestMovie* movie);

/* Where the movie's calls and answers go. Null sinks give them straight to
 * the engine's C++ interface in this DLL's process (the default). Sinks are
 * called without the movie's lock, except when a body calls a native
 * function: then the call sink runs under it. */
int TESVIA_TEST_MOVIE_CALL TesviaTestMovie_SetDelivery(TesviaTestMovie* movie,
                                                      TesviaTestMovieCallSink calls,
                                                      TesviaTestMovieAnswerSink answers,
                                                      void* user);
/* 0: a request is answered inside TesviaTestMovie_OnRequest, before it
 * returns (the default); otherwise the movie's own thread answers later. */
int TESVIA_TEST_MOVIE_CALL TesviaTestMovie_SetAnswerLater(TesviaTestMovie* movie, int later);

/* The graph. `methods` and `accessors` are comma-separated names ("" or null:
 * none). A listed method without a body answers with no value. */
int TESVIA_TEST_MOVIE_CALL TesviaTestMovie_DescribeType(TesviaTestMovie* movie, const char* type,
                                                       const char* methods,
                                                       const char* accessors);
int TESVIA_TEST_MOVIE_CALL TesviaTestMovie_SetMethod(TesviaTestMovie* movie, const char* type,
                                                    const char* method,
                                                    TesviaTestMovieMethod body, void* user);
/* A body that answers every call with the fixed value `valueXml`. */
int TESVIA_TEST_MOVIE_CALL TesviaTestMovie_SetMethodResult(TesviaTestMovie* movie,
                                                          const char* type, const char* method,
                                                          const char* valueXml);
/* A new object of `type`; its id (ids start at 1). 0 when `type` is null. */
uint32_t TESVIA_TEST_MOVIE_CALL TesviaTestMovie_NewObject(TesviaTestMovie* movie,
                                                         const char* type);
int TESVIA_TEST_MOVIE_CALL TesviaTestMovie_SetRoot(TesviaTestMovie* movie, uint32_t object);
int TESVIA_TEST_MOVIE_CALL TesviaTestMovie_SetProperty(TesviaTestMovie* movie, uint32_t object,
                                                      const char* property,
                                                      const char* valueXml);
/* The property's value ("<null/>" when never set). */
size_t TESVIA_TEST_MOVIE_CALL TesviaTestMovie_Property(TesviaTestMovie* movie, uint32_t object,
                                                      const char* property, char* buffer,
                                                      size_t capacity);
/* "create" of `className` makes an object of `instanceType`; "classRef"
 * gives the one object of `staticType` that stands for the class (null or
 * "": the class has no reference). */
int TESVIA_TEST_MOVIE_CALL TesviaTestMovie_DefineClass(TesviaTestMovie* movie,
                                                      const char* className,
                                                      const char* instanceType,
                                                      const char* staticType);
/* A function the engine calls by name (CallAS). */
int TESVIA_TEST_MOVIE_CALL TesviaTestMovie_SetFunction(TesviaTestMovie* movie, const char* name,
                                                      TesviaTestMovieMethod body, void* user);

/* "FABridge__bridgeInitialized" with the bridge name, to the call sink. */
int TESVIA_TEST_MOVIE_CALL TesviaTestMovie_Announce(TesviaTestMovie* movie);
/* "FABridge__invokeJSFunction" of native function `functionID` (its id text)
 * with `argsXml`, a sequence of values (may be "" or null: no arguments), to
 * the call sink. */
int TESVIA_TEST_MOVIE_CALL TesviaTestMovie_InvokeNative(TesviaTestMovie* movie,
                                                       const char* functionID,
                                                       const char* argsXml);

/* A call of the host function `function` (for example
 * "ExecuteLocalFunction") with `argsXml` as for InvokeNative, to the call
 * sink. */
int TESVIA_TEST_MOVIE_CALL TesviaTestMovie_CallHost(TesviaTestMovie* movie, const char* function,
                                                   const char* argsXml);

/* The host window's handling of message 1126: the request document's bytes
 * and the record's response id. Answers through the answer sink (see
 * TesviaTestMovie_SetAnswerLater). */
int TESVIA_TEST_MOVIE_CALL TesviaTestMovie_OnRequest(TesviaTestMovie* movie, const char* xml,
                                                    size_t length, uint32_t responseID);
/* The answer document for a request, sent nowhere. */
size_t TESVIA_TEST_MOVIE_CALL TesviaTestMovie_Answer(TesviaTestMovie* movie, const char* xml,
                                                    size_t length, char* buffer,
                                                    size_t capacity);
/* Waits until `count` requests have been answered in all; TIMEOUT when
 * `milliseconds` passed first. */
int TESVIA_TEST_MOVIE_CALL TesviaTestMovie_WaitForAnswers(TesviaTestMovie* movie, size_t count,
                                                         uint32_t milliseconds);
/* How many requests the movie received, and the bridge function ("getRoot",
 * "invokeASMethod", ...) and the document of the one at `index` (in order of
 * arrival; "" past the end). */
size_t TESVIA_TEST_MOVIE_CALL TesviaTestMovie_RequestCount(TesviaTestMovie* movie);
size_t TESVIA_TEST_MOVIE_CALL TesviaTestMovie_RequestFunction(TesviaTestMovie* movie,
                                                             size_t index, char* buffer,
                                                             size_t capacity);
size_t TESVIA_TEST_MOVIE_CALL TesviaTestMovie_RequestXml(TesviaTestMovie* movie, size_t index,
                                                        char* buffer, size_t capacity);

/* Packed references for value text. */
size_t TESVIA_TEST_MOVIE_CALL TesviaTestMovie_ObjectXml(uint32_t object, char* buffer,
                                                       size_t capacity);
size_t TESVIA_TEST_MOVIE_CALL TesviaTestMovie_FunctionXml(const char* functionID, char* buffer,
                                                         size_t capacity);

/* Inside a body: the movie, the object called (0 for a function) and the
 * arguments as value text. */
TesviaTestMovie* TESVIA_TEST_MOVIE_CALL TesviaTestMovieCall_Movie(TesviaTestMovieCall* call);
uint32_t TESVIA_TEST_MOVIE_CALL TesviaTestMovieCall_Self(TesviaTestMovieCall* call);
size_t TESVIA_TEST_MOVIE_CALL TesviaTestMovieCall_ArgCount(TesviaTestMovieCall* call);
size_t TESVIA_TEST_MOVIE_CALL TesviaTestMovieCall_Arg(TesviaTestMovieCall* call, size_t index,
                                                     char* buffer, size_t capacity);
/* The native-function id of argument `index` ("" when it is no function). */
size_t TESVIA_TEST_MOVIE_CALL TesviaTestMovieCall_ArgFunction(TesviaTestMovieCall* call,
                                                             size_t index, char* buffer,
                                                             size_t capacity);
/* The result: a value, an object of the graph, or an ActionScript error
 * with `message` (the bridge's "__FLASHERROR__||" answer). The last one
 * given counts. */
int TESVIA_TEST_MOVIE_CALL TesviaTestMovieCall_Return(TesviaTestMovieCall* call,
                                                     const char* valueXml);
int TESVIA_TEST_MOVIE_CALL TesviaTestMovieCall_ReturnObject(TesviaTestMovieCall* call,
                                                           uint32_t object);
int TESVIA_TEST_MOVIE_CALL TesviaTestMovieCall_ReturnError(TesviaTestMovieCall* call,
                                                          const char* message);

#ifdef __cplusplus
}
#endif

#endif
