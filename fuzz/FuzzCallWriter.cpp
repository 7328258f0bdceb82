// Argument lists made from arbitrary bytes, written by the engine's direct
// writer and by the tree writer it replaced. Aborts (a finding) when the
// two texts differ by one byte, or when only one of them refuses the list.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "TreeCallWriter.h"
#include "transport/TesviaTransport.h"

namespace {

class CInputBytes {
public:
    CInputBytes(const uint8_t* data, size_t size) : m_pData(data), m_uSize(size), m_uAt(0) {}
    uint8_t Next() { return m_uAt < m_uSize ? m_pData[m_uAt++] : 0; }

private:
    const uint8_t* m_pData;
    size_t m_uSize;
    size_t m_uAt;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CInputBytes bytes(data, size);
    treewriter::CArgumentMaker<CInputBytes> maker(bytes);
    const std::string name = maker.Text();
    const ASArray args = maker.Arguments();

    std::string reference;
    bool referenceThrew = false;
    try {
        reference = treewriter::BuildXML(name, args);
    } catch (const treewriter::CUnregisteredFunction&) {
        referenceThrew = true;
    }
    std::string direct;
    bool directThrew = false;
    try {
        CFlexCall::BuildXML(name, args, direct);
    } catch (const CBridgeException&) {
        directThrew = true;
    }
    if (referenceThrew != directThrew || direct != reference)
        std::abort();
    return 0;
}
