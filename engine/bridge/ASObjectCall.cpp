// The call operations of CASObject (Call, CallEx, CallExConservative),
// declared with the value model and defined here because a call goes through
// the bridge that owns the handle.
#include "TesviaBridge.h"

#include <cstdarg>
#include <string>

#include "../log/TesviaLog.h"

namespace {

// The bridge that owns the handle, or null when its id names no bridge (it
// was removed, or the registry cleaned up): then the call `name` is dropped
// with a line saying so.
CFlexBridge* OwningBridge(const CASInstance& handle, const char* name)
{
    CFlexBridge* bridge = static_cast<CFlexBridge*>(CBridgeManager::GetBridgePtr(handle.m_uiBridgeID));
    if (!bridge)
        CLogger::WriteLine(std::string("Error: call ") + (name ? name : "") + " on object " +
                           handle.m_sID + " dropped: its bridge (bridge id " +
                           std::to_string(handle.m_uiBridgeID) + ") is not registered");
    return bridge;
}

CFlexBridge* CallStart(const CASObject& self, const char* name)
{
    const CASInstance* handle = self.GetInstance();
    if (!handle)
        throw CBridgeException("ASObject not an AS instance to call method");
    return OwningBridge(*handle, name);
}

// Copies the values of a null-ended list of CASObject pointers.
ASArray CollectArgs(va_list list)
{
    ASArray args;
    while (CASObject* arg = va_arg(list, CASObject*))
        args.push_back(*arg);
    return args;
}

// An empty list calls without an argument list, unlike CallArg with an
// empty array.
void CallWith(CFlexBridge& bridge, const CASObject& self, const char* name, const ASArray& args,
              CASObject& result)
{
    if (args.empty())
        bridge.Call(self, name, result);
    else
        bridge.Call(self, name, args, result);
}

} // namespace

CASObject CASObject::Call(const char* name) const
{
    CASObject result;
    if (CFlexBridge* bridge = CallStart(*this, name))
        bridge->Call(*this, name, result);
    return result;
}

CASObject CASObject::Call(const char* name, CASObject a1) const
{
    CASObject result;
    CallExConservative(result, name, &a1, static_cast<CASObject*>(nullptr));
    return result;
}

CASObject CASObject::Call(const char* name, CASObject a1, CASObject a2) const
{
    CASObject result;
    CallExConservative(result, name, &a1, &a2, static_cast<CASObject*>(nullptr));
    return result;
}

CASObject CASObject::Call(const char* name, CASObject a1, CASObject a2, CASObject a3) const
{
    CASObject result;
    CallExConservative(result, name, &a1, &a2, &a3, static_cast<CASObject*>(nullptr));
    return result;
}

CASObject CASObject::Call(const char* name, CASObject a1, CASObject a2, CASObject a3,
                          CASObject a4) const
{
    CASObject result;
    CallExConservative(result, name, &a1, &a2, &a3, &a4, static_cast<CASObject*>(nullptr));
    return result;
}

CASObject CASObject::Call(const char* name, CASObject a1, CASObject a2, CASObject a3, CASObject a4,
                          CASObject a5) const
{
    CASObject result;
    CallExConservative(result, name, &a1, &a2, &a3, &a4, &a5, static_cast<CASObject*>(nullptr));
    return result;
}

void CASObject::Call(const char* name, CASObject a1, CASObject a2, CASObject a3, CASObject a4,
                     bool) const
{
    const CASInstance* handle = GetInstance();
    if (!handle)
        return;
    CFlexBridge* bridge = OwningBridge(*handle, name);
    if (!bridge)
        return;
    ASArray args;
    args.reserve(4);
    args.push_back(a1);
    args.push_back(a2);
    args.push_back(a3);
    args.push_back(a4);
    bridge->Call(*this, name, args);
}

CASObject CASObject::CallArg(const char* name, const ASArray* args) const
{
    CASObject result;
    if (CFlexBridge* bridge = CallStart(*this, name)) {
        if (args)
            bridge->Call(*this, name, *args, result);
        else
            bridge->Call(*this, name, result);
    }
    return result;
}

namespace {

// Ends a variable argument list on every way out, a throwing bridge included.
class CVaListEnd {
public:
    explicit CVaListEnd(va_list& list) : m_rList(list) {}
    ~CVaListEnd() { va_end(m_rList); }
    CVaListEnd(const CVaListEnd&) = delete;
    CVaListEnd& operator=(const CVaListEnd&) = delete;

private:
    va_list& m_rList;
};

// The shared body of CallEx and CallExConservative: the pointers after the
// name, up to the first null, are copied into the argument list.
void CallExList(const CASObject& self, CASObject& result, const char* name, va_list list)
{
    CFlexBridge* bridge = CallStart(self, name);
    if (!bridge)
        return;
    ASArray args = CollectArgs(list);
    CallWith(*bridge, self, name, args, result);
}

} // namespace

CASObject CASObject::CallEx(const char* name, ...) const
{
    CASObject result;
    va_list list;
    va_start(list, name);
    CVaListEnd end(list);
    CallExList(*this, result, name, list);
    return result;
}

void CASObject::CallExConservative(CASObject& result, const char* name, ...) const
{
    va_list list;
    va_start(list, name);
    CVaListEnd end(list);
    CallExList(*this, result, name, list);
}
