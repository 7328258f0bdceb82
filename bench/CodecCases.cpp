// The codec family: the engine's writer and reader of one call document
// against bare TinyXML parsing and printing the same text.
#include <stdexcept>

#include <tinyxml.h>

#include "BenchSupport.h"

namespace bench {

namespace {

// A typical call: five arguments of mixed kinds, as movies and module code
// send them.
ASArray TypicalArgs()
{
    ASObjectMap options;
    options["format"] = CASObject("mp3");
    options["bitrate"] = CASObject(192.0);
    return ASArray{CASObject("Media.Convert"), CASObject(int32_t(7)), CASObject(0.25),
                   CASObject(true), CASObject(options)};
}

ASArray NumberArray(size_t count)
{
    ASArray numbers;
    numbers.reserve(count);
    for (size_t i = 0; i < count; ++i)
        numbers.push_back(CASObject(double(i) * 1.5));
    return ASArray{CASObject(numbers)};
}

// Objects nested `depth` levels deep, each level with two plain members
// beside the next level.
ASArray NestedObjects(int depth)
{
    CASObject inner(ASObjectMap{{"leaf", CASObject("end")}});
    for (int level = 0; level < depth - 1; ++level) {
        ASObjectMap map;
        map["child"] = inner;
        map["name"] = CASObject("level" + std::to_string(level));
        map["size"] = CASObject(double(level));
        inner = CASObject(map);
    }
    return ASArray{inner};
}

// The same arguments `times` over in one call.
ASArray Repeated(const ASArray& args, int times)
{
    ASArray all;
    for (int i = 0; i < times; ++i)
        all.insert(all.end(), args.begin(), args.end());
    return all;
}

} // namespace

std::vector<CPayload> Payloads()
{
    return {
        {"typical", TypicalArgs(), 7},
        {"typical10", Repeated(TypicalArgs(), 10), 70},
        {"array1000", NumberArray(1000), 1001},
        {"array10000", NumberArray(10000), 10001},
        {"nested10", NestedObjects(10), 0},
        {"nested10x10", Repeated(NestedObjects(10), 10), 0},
    };
}

const char* const kGrowth[3][2] = {
    {"typical", "typical10"}, {"array1000", "array10000"}, {"nested10", "nested10x10"}};

namespace {

// BuildXML and ParseFlexXML of one call.
class CCodecCase : public CBenchCase {
public:
    explicit CCodecCase(const CPayload& payload) : m_vArgs(payload.m_vArgs)
    {
        m_sName = std::string("codec/") + payload.m_pName;
        m_bThreadTime = true;
    }
    void RunUnit() override
    {
        std::string xml;
        CFlexCall::BuildXML("bench", m_vArgs, xml);
        std::string name;
        ASArray args;
        if (!CFlexCallQueue::ParseFlexXML(xml, name, args) || args.size() != m_vArgs.size())
            throw std::runtime_error(m_sName + ": the document did not read back");
    }

private:
    ASArray m_vArgs;
};

// Bare TinyXML parsing and printing of the same text.
class CCodecBaseline : public CBenchCase {
public:
    explicit CCodecBaseline(const CPayload& payload)
    {
        m_sName = std::string("codec-baseline/") + payload.m_pName;
        m_bThreadTime = true;
        CFlexCall::BuildXML("bench", payload.m_vArgs, m_sXML);
    }
    void RunUnit() override
    {
        TiXmlDocument document;
        document.Parse(m_sXML.c_str());
        TiXmlPrinter printer;
        printer.SetIndent("");
        printer.SetLineBreak("");
        document.Accept(&printer);
        if (printer.Size() != m_sXML.size())
            throw std::runtime_error(m_sName + ": the text did not print back");
    }

private:
    std::string m_sXML;
};

} // namespace

void AddCodecCases(CCases& cases)
{
    for (const CPayload& payload : Payloads()) {
        cases.emplace_back(new CCodecCase(payload));
        cases.emplace_back(new CCodecBaseline(payload));
    }
}

} // namespace bench
