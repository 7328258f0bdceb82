// Bridge value model: the variant value that crosses the bridge, the handle
// records it can carry, the member tables of ActionScript types, the work
// items run against a fresh bridge and the bridge's exception.
//
// Threads: none of these classes locks. A value must not be used from two
// threads at once; copies are deep, so a copy may be handed to another thread.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "../TesviaEngineExport.h"

class CFlexBridge;
class CASObject;

// Ordered sequence of values; every argument list is one.
typedef std::vector<CASObject> ASArray;
// String key to value, iterated in ascending byte-wise key order
// (std::string compares as unsigned bytes; a prefix sorts first).
typedef std::map<std::string, CASObject> ASObjectMap;

// A native function exposed to ActionScript. The value is the argument list
// the movie passed, already unpacked (CFlexBridge::Deserialize): object
// references arrive as AS_INSTANCE handles, native-function references as
// AS_CPPINSTANCE, plain objects as AS_OBJECT maps. The bridge is the one the
// call came through.
typedef void (*ASNativeFunction)(CASObject& args, CFlexBridge* bridge);

enum ASObjectType {
    AS_NULL = 0,
    AS_STRING = 1,
    AS_INT = 2,
    AS_NUMBER = 3,
    AS_ARRAY = 4,
    AS_OBJECT = 5,
    AS_BOOLEAN = 6,
    AS_INSTANCE = 7,
    AS_CPPINSTANCE = 8
};

enum ASProxyType {
    AS_PROXY_GETTER = 0,
    AS_PROXY_SETTER = 1,
    AS_PROXY_METHOD = 2,
    AS_PROXY_NONE = 4
};

// Member table of one ActionScript type: "get"/"set" + property name for
// accessors, the plain name for methods. Names compare exactly.
class TESVIA_ENGINE_API CASProxy {
public:
    CASProxy();
    CASProxy(const CASProxy& other);
    CASProxy& operator=(const CASProxy& other);
    ~CASProxy();

    // Keeps the type a name was first added with.
    void Add(const std::string& name, ASProxyType type);
    // AS_PROXY_NONE for an absent name; never throws.
    ASProxyType GetType(const std::string& name) const;

    std::map<std::string, ASProxyType> m_mMembers;
};

// Proxies by name; offered to users of the interface, unused by the engine.
class TESVIA_ENGINE_API CASCache {
public:
    CASCache();
    CASCache(const CASCache& other);
    CASCache& operator=(const CASCache& other);
    ~CASCache();

    std::map<std::string, CASProxy> m_mProxies;
};

// Handle of an ActionScript object. m_pProxy points into the owning bridge's
// type cache and is never owned; a handle must not be used for calls after
// its bridge is gone.
class TESVIA_ENGINE_API CASInstance {
public:
    CASInstance();
    CASInstance(const CASInstance& other);
    CASInstance& operator=(const CASInstance& other);
    ~CASInstance();

    std::string m_sID;
    uint32_t m_uiBridgeID;
    CASProxy* m_pProxy;
};

// Handle of a native function. m_sID is empty until a bridge registers the
// function; handles decoded from ActionScript carry an id and no function.
class TESVIA_ENGINE_API CCPPInstance {
public:
    CCPPInstance();
    CCPPInstance(const CCPPInstance& other);
    CCPPInstance& operator=(const CCPPInstance& other);
    ~CCPPInstance();

    std::string m_sID;
    uint32_t m_uiBridgeID;
    ASNativeFunction m_pFunction;

    // Next native-function id, process-wide. Read and advanced only under
    // the bridge's native-function registration lock.
    static uint32_t m_uiCounter;
};

// Typed, non-owning view of a value's payload; valid while that value lives
// unchanged. Fill it once, right after construction.
class TESVIA_ENGINE_API CASValue {
public:
    CASValue();
    CASValue(const CASValue& other);
    CASValue& operator=(const CASValue& other);
    ~CASValue();

    void Set(ASObjectType type, void* payload);

    ASObjectType m_eType;
    std::string* m_pString;
    int32_t* m_pInt;
    double* m_pNumber;
    bool* m_pBoolean;
    ASArray* m_pArray;
    ASObjectMap* m_pObject;
};

// The bridge's variant value. Owns its payload exclusively and copies deeply;
// every replacement builds the new payload before releasing the old one, so a
// value may be assigned from itself or from something inside itself.
class TESVIA_ENGINE_API CASObject {
public:
    CASObject();
    CASObject(const CASObject& other);
    // Takes the other value's payload without copying it; the other value
    // is left AS_NULL. Containers of values grow, and temporaries pass on,
    // by these instead of deep copies.
    CASObject(CASObject&& other) noexcept;
    CASObject(const std::string& value);
    CASObject(const char* value);
    CASObject(const bool& value);
    CASObject(const int32_t& value);
    CASObject(const double& value);
    CASObject(const ASArray& value);
    CASObject(const ASObjectMap& value);
    CASObject(const CASInstance& value);
    CASObject(const CCPPInstance& value);
    CASObject(ASNativeFunction function);
    ~CASObject();

    CASObject& operator=(const CASObject& other);
    CASObject& operator=(CASObject&& other) noexcept;
    CASObject& operator=(const std::string& value);
    CASObject& operator=(const char* value);
    CASObject& operator=(const bool& value);
    CASObject& operator=(const int32_t& value);
    CASObject& operator=(const double& value);
    CASObject& operator=(const ASArray& value);
    CASObject& operator=(const ASObjectMap& value);
    CASObject& operator=(const CASInstance& value);
    CASObject& operator=(const CCPPInstance& value);
    CASObject& operator=(ASNativeFunction function);

    void SetString(const std::string& value);
    void SetString(const char* value);
    void SetInt(const int32_t& value);
    void SetNumber(const double& value);
    void SetBoolean(const bool& value);
    void SetArray(const ASArray& value);
    void SetObject(const ASObjectMap& value);
    void SetASInstance(const CASInstance& value);
    void SetCPPInstance(const CCPPInstance& value);
    // Copies *payload read as the payload type of `type`; a kind outside 0..8
    // is kept as the kind with no payload.
    void Set(ASObjectType type, const void* payload);

    ASObjectType GetType() const;
    void GetValue(CASValue& view) const;
    void* GetValuePtr() const;
    CASInstance* GetInstance() const;
    CCPPInstance* GetCPPInstance() const;
    // Throws CBridgeException "ASObject has no object map!" unless AS_OBJECT.
    ASObjectMap& GetObjectMap() const;

    // Calls on an AS_INSTANCE value, through the bridge that owns the
    // object. Every form that returns a value sends the request and waits
    // for the answer (its result starts as AS_NULL). A method call is posted,
    // not awaited, only through the form with `post` below, or through
    // CallExConservative with a result that holds an AS_INT (as the bridge's
    // Call without a result does). Any thread; the bridge serialises nothing
    // itself.
    CASObject Call(const char* name) const;
    CASObject Call(const char* name, CASObject a1) const;
    CASObject Call(const char* name, CASObject a1, CASObject a2) const;
    CASObject Call(const char* name, CASObject a1, CASObject a2, CASObject a3) const;
    CASObject Call(const char* name, CASObject a1, CASObject a2, CASObject a3, CASObject a4) const;
    CASObject Call(const char* name, CASObject a1, CASObject a2, CASObject a3, CASObject a4,
                   CASObject a5) const;
    // Fire-and-forget method call; the bool only selects this overload.
    void Call(const char* name, CASObject a1, CASObject a2, CASObject a3, CASObject a4,
              bool post) const;
    CASObject CallArg(const char* name, const ASArray* args) const;
    // Arguments: CASObject pointers ended by a null pointer.
    CASObject CallEx(const char* name, ...) const;
    void CallExConservative(CASObject& result, const char* name, ...) const;

    // Writes a readable, indented description to the engine log stream.
    void Dump(const char* prefix = nullptr) const;

private:
    void Init();
    void Cleanup();
    void Replace(ASObjectType type, void* payload);

    void* m_pValue;
    ASObjectType m_eType;
};

// Work run once against a freshly initialised bridge. Classes registered as
// default callbacks must implement Clone as a copy of their dynamic type.
class TESVIA_ENGINE_API CASWork {
public:
    CASWork();
    explicit CASWork(void* bridge);
    CASWork(const CASWork& other);
    CASWork& operator=(const CASWork& other);

    virtual void Execute() = 0;
    virtual CASWork* Clone();
    virtual ~CASWork();

    void SetBridge(void* bridge);
    // Calls Execute when bound; what Execute throws passes through.
    void Run();

    void* m_pBridge;
    int32_t m_iBridgeID;
};

class TESVIA_ENGINE_API CBridgeException : public std::exception {
public:
    CBridgeException();
    CBridgeException(const char* message);
    CBridgeException(const std::string& message);
    CBridgeException(const CBridgeException& other);
    CBridgeException& operator=(const CBridgeException& other);
    virtual ~CBridgeException() noexcept;
    virtual const char* what() const noexcept;

    std::string m_sMessage;
};
