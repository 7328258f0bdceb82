"""A host in Python over the engine's C interface (ctypes), with the movie
stand-in's C face: the scenario of examples/c-host/CHost.c. The library and
the header come from a native build and the source tree:

    <python> c_host.py <folder with TesviaEngine.so and TestMovieC.so>

The engine loads module libraries from its host program's folder, and for
this host that program is the interpreter: the test runs a copy of it in
the build's program folder (RunPythonHost.cmake).

Prints "python host: ok" and exits with 0 when every check passed, or one
"FAILED" line per failed check."""
import ctypes as C
import os
import queue
import sys
import threading

DEADLINE = 60.0
OK, E_BAD_HANDLE, E_NOT_INITIALIZED, E_BRIDGE = 0, 2, 4, 6
NULL, STRING, INT, NUMBER, ARRAY, OBJECT, BOOLEAN, INSTANCE, FUNCTION = range(9)
MSG_CALLBACK, MSG_ASREQUEST = 0x400 + 100, 0x400 + 102

folder = sys.argv[1]
engine = C.CDLL(os.path.join(folder, "TesviaEngine.so"), mode=C.RTLD_GLOBAL)
movie_lib = C.CDLL(os.path.join(folder, "TestMovieC.so"))

Value = C.c_void_p
Bridge = C.c_void_p
NativeFunction = C.CFUNCTYPE(None, Value, Bridge, C.c_void_p)
BridgeCallback = C.CFUNCTYPE(None, Bridge, C.c_void_p)
SendFn = C.CFUNCTYPE(C.c_ssize_t, C.c_void_p, C.c_uint, C.c_size_t, C.c_ssize_t)
PostFn = C.CFUNCTYPE(C.c_int, C.c_void_p, C.c_uint, C.c_size_t, C.c_ssize_t)
IsThreadFn = C.CFUNCTYPE(C.c_int, C.c_void_p)


class HostWindow(C.Structure):
    _fields_ = [("send", SendFn), ("post", PostFn), ("isWindowThread", IsThreadFn),
                ("userData", C.c_void_p)]


CallSink = C.CFUNCTYPE(None, C.c_void_p, C.c_char_p, C.c_size_t, C.c_int32)
AnswerSink = C.CFUNCTYPE(None, C.c_void_p, C.c_uint32, C.c_char_p, C.c_size_t)
MovieMethod = C.CFUNCTYPE(None, C.c_void_p, C.c_void_p)


def declare(lib, name, restype, *argtypes):
    f = getattr(lib, name)
    f.restype = restype
    f.argtypes = list(argtypes)
    return f


E = engine
for name, args in {
    "TesviaLogInit": (C.c_char_p, C.c_size_t), "TesviaLogUninit": (),
    "TesviaInit": (C.c_void_p,), "TesviaStart": (C.c_int32,), "TesviaStop": (),
    "TesviaAddCall": (C.c_char_p, C.c_size_t, C.c_int32),
    "TesviaAddResponse": (C.c_uint32, C.c_char_p, C.c_size_t, C.c_void_p),
    "TesviaMessageText": (C.c_size_t, C.POINTER(C.c_char_p), C.POINTER(C.c_size_t)),
    "TesviaRequestRecord": (C.c_ssize_t, C.POINTER(C.c_int32), C.POINTER(C.c_uint32),
                            C.POINTER(C.c_int)),
    "TesviaMessageRelease": (C.c_size_t,),
    "TesviaRegisterDefaultCallback": (BridgeCallback, C.c_void_p, C.c_int32),
    "TesviaBridgeInfo": (Bridge, C.POINTER(C.c_int32), C.POINTER(C.c_uint32),
                         C.POINTER(C.c_char_p), C.POINTER(C.c_size_t)),
    "TesviaBridgeCleanup": (), "TesviaBridgeRoot": (Bridge, C.POINTER(Value)),
    "TesviaBridgeCreate": (Bridge, C.c_char_p, C.c_size_t, C.POINTER(Value)),
    "TesviaBridgeClassRef": (Bridge, C.c_char_p, C.c_size_t, C.POINTER(Value)),
    "TesviaBridgeCall": (Bridge, C.c_char_p, C.c_size_t, C.POINTER(Value), C.c_size_t,
                         C.POINTER(Value)),
    "TesviaValueCall": (Value, C.c_char_p, C.c_size_t, C.POINTER(Value), C.c_size_t,
                        C.POINTER(Value)),
    "TesviaValuePost": (Value, C.c_char_p, C.c_size_t, C.POINTER(Value), C.c_size_t),
    "TesviaValueGet": (Value, C.c_char_p, C.c_size_t, C.POINTER(Value)),
    "TesviaValueSet": (Value, C.c_char_p, C.c_size_t, Value),
    "TesviaValueNewNull": (C.POINTER(Value),),
    "TesviaValueNewBoolean": (C.c_int, C.POINTER(Value)),
    "TesviaValueNewInt": (C.c_int32, C.POINTER(Value)),
    "TesviaValueNewNumber": (C.c_double, C.POINTER(Value)),
    "TesviaValueNewString": (C.c_char_p, C.c_size_t, C.POINTER(Value)),
    "TesviaValueNewArray": (C.POINTER(Value), C.c_size_t, C.POINTER(Value)),
    "TesviaValueNewObject": (C.POINTER(Value),),
    "TesviaValueNewFunction": (NativeFunction, C.c_void_p, C.POINTER(Value)),
    "TesviaValueCopy": (Value, C.POINTER(Value)), "TesviaValueFree": (Value,),
    "TesviaValuesLive": (C.POINTER(C.c_size_t),),
    "TesviaValueKind": (Value, C.POINTER(C.c_int)),
    "TesviaValueGetBoolean": (Value, C.POINTER(C.c_int)),
    "TesviaValueGetNumber": (Value, C.POINTER(C.c_double)),
    "TesviaValueGetString": (Value, C.POINTER(C.c_void_p), C.POINTER(C.c_size_t)),
    "TesviaArrayLength": (Value, C.POINTER(C.c_size_t)),
    "TesviaArrayGet": (Value, C.c_size_t, C.POINTER(Value)),
    "TesviaObjectSet": (Value, C.c_char_p, C.c_size_t, Value),
    "TesviaBuildCall": (C.c_char_p, C.c_size_t, C.POINTER(Value), C.c_size_t, C.POINTER(Value)),
    "TesviaFlashAdd": (C.c_void_p, C.POINTER(C.c_int32)),
}.items():
    declare(E, name, C.c_int, *args)
declare(E, "TesviaLastError", C.c_char_p)

M = movie_lib
declare(M, "TesviaTestMovie_Create", C.c_void_p, C.c_int32, C.c_char_p)
declare(M, "TesviaTestMovie_Destroy", None, C.c_void_p)
declare(M, "TesviaTestMovie_SetDelivery", C.c_int, C.c_void_p, CallSink, AnswerSink, C.c_void_p)
declare(M, "TesviaTestMovie_DescribeType", C.c_int, C.c_void_p, C.c_char_p, C.c_char_p, C.c_char_p)
declare(M, "TesviaTestMovie_SetMethod", C.c_int, C.c_void_p, C.c_char_p, C.c_char_p, MovieMethod,
        C.c_void_p)
declare(M, "TesviaTestMovie_SetMethodResult", C.c_int, C.c_void_p, C.c_char_p, C.c_char_p,
        C.c_char_p)
declare(M, "TesviaTestMovie_NewObject", C.c_uint32, C.c_void_p, C.c_char_p)
declare(M, "TesviaTestMovie_SetRoot", C.c_int, C.c_void_p, C.c_uint32)
declare(M, "TesviaTestMovie_SetProperty", C.c_int, C.c_void_p, C.c_uint32, C.c_char_p, C.c_char_p)
declare(M, "TesviaTestMovie_DefineClass", C.c_int, C.c_void_p, C.c_char_p, C.c_char_p, C.c_char_p)
declare(M, "TesviaTestMovie_SetFunction", C.c_int, C.c_void_p, C.c_char_p, MovieMethod, C.c_void_p)
declare(M, "TesviaTestMovie_Announce", C.c_int, C.c_void_p)
declare(M, "TesviaTestMovie_InvokeNative", C.c_int, C.c_void_p, C.c_char_p, C.c_char_p)
declare(M, "TesviaTestMovie_OnRequest", C.c_int, C.c_void_p, C.c_void_p, C.c_size_t, C.c_uint32)
declare(M, "TesviaTestMovie_WaitForAnswers", C.c_int, C.c_void_p, C.c_size_t, C.c_uint32)
declare(M, "TesviaTestMovie_ObjectXml", C.c_size_t, C.c_uint32, C.c_char_p, C.c_size_t)
declare(M, "TesviaTestMovieCall_Movie", C.c_void_p, C.c_void_p)
declare(M, "TesviaTestMovieCall_Self", C.c_uint32, C.c_void_p)
declare(M, "TesviaTestMovieCall_ArgCount", C.c_size_t, C.c_void_p)
declare(M, "TesviaTestMovieCall_Arg", C.c_size_t, C.c_void_p, C.c_size_t, C.c_char_p, C.c_size_t)
declare(M, "TesviaTestMovieCall_ArgFunction", C.c_size_t, C.c_void_p, C.c_size_t, C.c_char_p,
        C.c_size_t)
declare(M, "TesviaTestMovieCall_Return", C.c_int, C.c_void_p, C.c_char_p)
declare(M, "TesviaTestMovieCall_ReturnError", C.c_int, C.c_void_p, C.c_char_p)

failures = []
lock = threading.Lock()


def check(ok, what):
    if not ok:
        with lock:
            failures.append(what)
            print("FAILED: %s (last error: %s)" % (what, E.TesviaLastError().decode()), flush=True)


def text_arg(s):
    b = s.encode("cp1252")
    return b, len(b)


def new(maker, *args):
    v = Value()
    check(maker(*args, C.byref(v)) == OK, maker.__name__)
    return v


def number(x):
    return new(E.TesviaValueNewNumber, x)


def string(s):
    return new(E.TesviaValueNewString, *text_arg(s))


def kind(v):
    k = C.c_int(-1)
    return k.value if E.TesviaValueKind(v, C.byref(k)) == OK else None


def read_string(v):
    p, n = C.c_void_p(), C.c_size_t()
    if E.TesviaValueGetString(v, C.byref(p), C.byref(n)) != OK:
        return None
    return C.string_at(p, n.value).decode("cp1252")


def read_number(v):
    d = C.c_double()
    return d.value if E.TesviaValueGetNumber(v, C.byref(d)) == OK else None


def element_kinds(array):
    n = C.c_size_t()
    if E.TesviaArrayLength(array, C.byref(n)) != OK:
        return None
    kinds = []
    for i in range(n.value):
        item = new(E.TesviaArrayGet, array, i)
        kinds.append(kind(item))
        E.TesviaValueFree(item)
    return kinds


def values(*items):
    return (Value * max(1, len(items)))(*items), len(items)


def call(target, method, *args):
    arr, n = values(*args)
    result = Value()
    status = E.TesviaValueCall(target, *text_arg(method), arr if n else None, n, C.byref(result))
    return status, result


# ---- the window: its own thread and queue ----

class Window:
    def __init__(self, handler):
        self.handler = handler
        self.queue = queue.Queue()
        self.thread = threading.Thread(target=self.loop)
        self.send_fn = SendFn(self.send)
        self.post_fn = PostFn(self.post)
        self.is_thread_fn = IsThreadFn(lambda user: int(threading.current_thread() is self.thread))
        self.engine = HostWindow(self.send_fn, self.post_fn, self.is_thread_fn, None)
        self.thread.start()

    def loop(self):
        while True:
            item = self.queue.get()
            if item is None:
                return
            msg, w, l, done = item
            self.handler(msg, w, l)
            if done:
                done.set()

    def send(self, user, msg, w, l):
        if threading.current_thread() is self.thread:
            self.handler(msg, w, l)
            return 0
        done = threading.Event()
        self.queue.put((msg, w, l, done))
        done.wait()
        return 0

    def post(self, user, msg, w, l):
        self.queue.put((msg, w, l, None))
        return 1

    def close(self):
        self.queue.put(None)
        self.thread.join()


texts = []
text_arrived = threading.Event()
posted_arrived = threading.Event()
flash_id = C.c_int32(-1)


def on_message(msg, w, l):
    p, n = C.c_char_p(), C.c_size_t()
    if E.TesviaMessageText(w, C.byref(p), C.byref(n)) != OK:
        return
    if msg == MSG_CALLBACK:
        texts.append(C.string_at(p, n.value).decode("cp1252"))
        text_arrived.set()
    elif msg == MSG_ASREQUEST:
        fid, rid, awaited = C.c_int32(), C.c_uint32(), C.c_int()
        if (E.TesviaRequestRecord(l, C.byref(fid), C.byref(rid), C.byref(awaited)) == OK
                and fid.value == flash_id.value):
            if not awaited.value:
                posted_arrived.set()
            M.TesviaTestMovie_OnRequest(movie, p, n, rid)
    E.TesviaMessageRelease(w)


# ---- the movie ----

@CallSink
def to_add_call(user, xml, length, fid):
    E.TesviaAddCall(xml, length, fid)


@AnswerSink
def to_add_response(user, rid, xml, length):
    E.TesviaAddResponse(rid, xml, length, None)


@MovieMethod
def watch(user, mcall):
    fn = C.create_string_buffer(32)
    root = C.create_string_buffer(256)
    if M.TesviaTestMovieCall_ArgFunction(mcall, 0, fn, 32) == 0:
        M.TesviaTestMovieCall_ReturnError(mcall, b"watch needs a function")
        return
    M.TesviaTestMovie_ObjectXml(M.TesviaTestMovieCall_Self(mcall), root, 256)
    args = (b"<true/><number>7</number><number>2.5</number><string>a&amp;b</string>"
            b"<array><property id=\"0\"><number>1</number></property>"
            b"<property id=\"1\"><string>a</string></property></array>"
            b"<object><property id=\"k\"><string>v</string></property></object>" + root.value)
    M.TesviaTestMovie_InvokeNative(M.TesviaTestMovieCall_Movie(mcall), fn.value, args)


@MovieMethod
def echo(user, mcall):
    parts = []
    for i in range(M.TesviaTestMovieCall_ArgCount(mcall)):
        buf = C.create_string_buffer(1024)
        M.TesviaTestMovieCall_Arg(mcall, i, buf, 1024)
        parts.append(b"<property id=\"%d\">%s</property>" % (i, buf.value))
    M.TesviaTestMovieCall_Return(mcall, b"<array>" + b"".join(parts) + b"</array>")


@MovieMethod
def version(user, mcall):
    M.TesviaTestMovieCall_Return(mcall, b"<string>1.0</string>")


@MovieMethod
def remove_track(user, mcall):
    M.TesviaTestMovieCall_ReturnError(mcall, b"No such track: Nope.mp3")


# ---- the native function and the default callback ----

native_done = threading.Event()
done = threading.Event()


@NativeFunction
def on_library_changed(args, bridge, user):
    check(element_kinds(args) == [BOOLEAN, NUMBER, NUMBER, STRING, ARRAY, OBJECT, INSTANCE],
          "native: the kinds the movie sent")
    check(E.TesviaValueFree(args) == E_BAD_HANDLE, "native: the arguments are the engine's")
    root = new(E.TesviaArrayGet, args, 6)
    sent = [new(E.TesviaValueNewBoolean, 0), new(E.TesviaValueNewInt, 5), number(-0.5),
            string("x<y")]
    arr, n = values(sent[2], sent[3])
    sent.append(new(E.TesviaValueNewArray, arr, n))
    obj = new(E.TesviaValueNewObject)
    E.TesviaObjectSet(obj, *text_arg("n"), sent[2])
    sent.append(obj)
    sent.append(new(E.TesviaValueCopy, root))
    status, back = call(root, "echo", *sent)
    check(status == OK, "native: echo")
    check(element_kinds(back) == [BOOLEAN, STRING, NUMBER, STRING, ARRAY, OBJECT, INSTANCE],
          "native: the kinds echoed")
    item = new(E.TesviaArrayGet, back, 3)
    check(read_string(item) == "x<y", "native: the string echoed")
    for v in sent + [item, back, root]:
        E.TesviaValueFree(v)
    native_done.set()


@BridgeCallback
def on_bridge(bridge, user):
    fid, bid, name, nlen = C.c_int32(), C.c_uint32(), C.c_char_p(), C.c_size_t()
    check(E.TesviaBridgeInfo(bridge, C.byref(fid), C.byref(bid), C.byref(name), C.byref(nlen)) == OK
          and fid.value == flash_id.value and name.value[:nlen.value] == b"library",
          "the bridge's Flash id and name")
    root = new(E.TesviaBridgeRoot, bridge)
    check(kind(root) == INSTANCE, "the root object")

    a, b = string("Bells.mid"), number(12)
    status, result = call(root, "addTrack", a, b)
    check(status == OK and read_number(result) == 1, "addTrack answers 1")
    for v in (a, b, result):
        E.TesviaValueFree(v)

    result = new(E.TesviaValueGet, root, *text_arg("title"))
    check(read_string(result) == "Morning", "title reads Morning")
    E.TesviaValueFree(result)
    v = number(7.5)
    check(E.TesviaValueSet(root, *text_arg("volume"), v) == OK, "volume set")
    E.TesviaValueFree(v)
    result = new(E.TesviaValueGet, root, *text_arg("volume"))
    check(read_number(result) == 7.5, "volume reads 7.5")
    E.TesviaValueFree(result)

    track = new(E.TesviaBridgeCreate, bridge, *text_arg("Track"))
    status, result = call(track, "describe")
    check(status == OK and read_string(result) == "a track", "the Track describes itself")
    E.TesviaValueFree(result)
    klass = new(E.TesviaBridgeClassRef, bridge, *text_arg("Track"))
    check(kind(klass) == INSTANCE, "the Track class's reference")

    a = string("Nope.mp3")
    status, result = call(root, "removeTrack", a)
    check(status == E_BRIDGE and b"No such track: Nope.mp3" in E.TesviaLastError(),
          "removeTrack fails with the movie's text")
    E.TesviaValueFree(a)

    watcher = new(E.TesviaValueNewFunction, on_library_changed, None)
    status, result = call(root, "watch", watcher)
    check(status == OK and kind(result) == NULL, "watch answers nothing")
    E.TesviaValueFree(result)
    check(native_done.wait(DEADLINE), "the native function ran")

    a = string("posted")
    arr, n = values(a)
    check(E.TesviaValuePost(root, *text_arg("notify"), arr, n) == OK, "notify posted")
    E.TesviaValueFree(a)

    result = Value()
    check(E.TesviaBridgeCall(bridge, *text_arg("version"), None, 0, C.byref(result)) == OK
          and read_string(result) == "1.0", "the movie's function version")
    for v in (result, watcher, klass, track, root):
        E.TesviaValueFree(v)
    done.set()


def call_module():
    a, b = string("CModule.Describe"), string("from Python")
    arr, n = values(a, b)
    document = new(E.TesviaBuildCall, *text_arg("ExecuteLocalFunction"), arr, n)
    text = read_string(document).encode("cp1252")
    check(E.TesviaAddCall(text, len(text), flash_id) == OK, "ExecuteLocalFunction queued")
    check(text_arrived.wait(DEADLINE), "the module's text arrived")
    check(any("string:from Python" in t for t in texts), "the module's text")
    for v in (a, b, document):
        E.TesviaValueFree(v)


check(E.TesviaStart(1) == E_NOT_INITIALIZED, "start before init is refused")
E.TesviaLogInit(*text_arg("python-host-engine.log"))
window = Window(on_message)
marker = C.c_int(0)
check(E.TesviaFlashAdd(C.byref(marker), C.byref(flash_id)) == OK, "a Flash id")
movie = M.TesviaTestMovie_Create(flash_id, b"library")
M.TesviaTestMovie_SetDelivery(movie, to_add_call, to_add_response, None)
M.TesviaTestMovie_DescribeType(movie, b"Library", b"addTrack,removeTrack,watch,echo,notify",
                               b"title,volume")
M.TesviaTestMovie_SetMethodResult(movie, b"Library", b"addTrack", b"<number>1</number>")
M.TesviaTestMovie_SetMethod(movie, b"Library", b"removeTrack", remove_track, None)
M.TesviaTestMovie_SetMethod(movie, b"Library", b"watch", watch, None)
M.TesviaTestMovie_SetMethod(movie, b"Library", b"echo", echo, None)
M.TesviaTestMovie_DescribeType(movie, b"Track", b"describe", b"")
M.TesviaTestMovie_SetMethodResult(movie, b"Track", b"describe", b"<string>a track</string>")
M.TesviaTestMovie_DescribeType(movie, b"TrackClass", b"count", b"")
M.TesviaTestMovie_DefineClass(movie, b"Track", b"Track", b"TrackClass")
M.TesviaTestMovie_SetFunction(movie, b"version", version, None)
root_id = M.TesviaTestMovie_NewObject(movie, b"Library")
M.TesviaTestMovie_SetProperty(movie, root_id, b"title", b"<string>Morning</string>")
M.TesviaTestMovie_SetRoot(movie, root_id)

check(E.TesviaInit(C.cast(C.pointer(window.engine), C.c_void_p)) == OK, "init")
check(E.TesviaRegisterDefaultCallback(on_bridge, None, -1) == OK, "callback")
check(E.TesviaStart(4) == OK, "start")
M.TesviaTestMovie_Announce(movie)
check(done.wait(DEADLINE), "the callback ran")
call_module()
check(posted_arrived.wait(DEADLINE), "the window saw the posted call")
check(M.TesviaTestMovie_WaitForAnswers(movie, 13, int(DEADLINE * 1000)) == 0,
      "the movie received every request")
check(E.TesviaStop() == OK, "stop")
check(E.TesviaBridgeCleanup() == OK, "cleanup")
live = C.c_size_t(1)
check(E.TesviaValuesLive(C.byref(live)) == OK and live.value == 0, "every value freed")
E.TesviaInit(None)
window.close()
E.TesviaLogUninit()
M.TesviaTestMovie_Destroy(movie)
if failures:
    sys.exit(1)
print("python host: ok")
