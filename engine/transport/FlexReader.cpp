// The ExternalInterface XML codec's reader: the one reader of call
// documents. Stateless; every call parses its own document, so any number
// of threads may read at once. The only shared state touched is TinyXML's
// process-wide white-space flag (read, never written) and the engine log
// stream.
#include "TesviaTransport.h"

#include <cstdint>

#include <tinyxml.h>

#include "../log/TesviaLog.h"
#include "FlexParse.h"
#include "FlexVerdict.h"
#include "NumberText.h"

namespace {

// One value element by the reading table, read straight into `slot` (a
// fresh AS_NULL value): false, and the slot untouched, for an element that
// has no child node and is not one of string, true, false, array, object.
// Arrays and objects are filled in place, so a nested value is never copied
// on its way up (a copy per level would grow with the square of the depth).
bool ReadValue(const TiXmlElement* element, CASObject& slot, tesvia::transport::CNumberReader& numbers);

// The values of the parent's child elements, appended in document order.
void ReadValues(const TiXmlNode* parent, ASArray& list, tesvia::transport::CNumberReader& numbers)
{
    for (const TiXmlElement* element = parent->FirstChildElement(); element;
         element = element->NextSiblingElement()) {
        list.emplace_back();
        if (!ReadValue(element, list.back(), numbers))
            list.pop_back();
    }
}

bool ReadValue(const TiXmlElement* element, CASObject& slot, tesvia::transport::CNumberReader& numbers)
{
    const std::string& name = element->ValueStr();
    const TiXmlNode* first = element->FirstChild();
    if (name == "array") {
        slot = ASArray();
        ASArray& items = *static_cast<ASArray*>(slot.GetValuePtr());
        for (const TiXmlElement* member = element->FirstChildElement(); member;
             member = member->NextSiblingElement())
            ReadValues(member, items, numbers);
    } else if (name == "object") {
        slot = ASObjectMap();
        ASObjectMap& map = *static_cast<ASObjectMap*>(slot.GetValuePtr());
        for (const TiXmlElement* member = element->FirstChildElement(); member;
             member = member->NextSiblingElement()) {
            // Only the first value of a "property" counts, and a key that is
            // already present keeps its first value; reading has no other
            // effect, so nothing else needs reading. A member without "id"
            // has no name to go under; it is skipped rather than stored
            // under "", which a real member may use.
            if (member->ValueStr() != "property")
                continue;
            const std::string* key = member->Attribute(std::string("id"));
            if (!key || map.count(*key))
                continue;
            const ASObjectMap::iterator entry = map.emplace(*key, CASObject()).first;
            bool produced = false;
            for (const TiXmlElement* value = member->FirstChildElement(); value && !produced;
                 value = value->NextSiblingElement())
                produced = ReadValue(value, entry->second, numbers);
            if (!produced)
                map.erase(entry);
        }
    } else if (name == "string") {
        slot = first ? first->ValueStr() : std::string();
    } else if (name == "true" || name == "false") {
        slot = name == "true";
    } else if (!first) {
        return false;
    } else if (name == "number") {
        slot = numbers.ReadDouble(first->ValueStr());
    } else if (name == "int") {
        slot = numbers.ReadInt(first->ValueStr());
    }
    // Any other name with content reads as AS_NULL, which the slot holds.
    return true;
}

} // namespace

bool tesvia::codec::ParseCallDocument(const std::string& xml, std::string& name, ASArray& args,
                                      EParseVerdict& verdict)
{
    name.clear();
    args.clear();
    verdict = PARSE_REFUSED;

    using tesvia::codec::FlexParseRefusal;
    TiXmlDocument document("xmlreq.xml");
    switch (tesvia::codec::ParseFlexDocument(xml, document)) {
    case FlexParseRefusal::kTooDeep:
        CLogger::WriteLine("Error: call document nested deeper than " +
                           tesvia::transport::NumberText(int64_t(tesvia::codec::kMaxFlexNesting)) + " levels, refused");
        return false;
    case FlexParseRefusal::kTooManyAttributes:
        CLogger::WriteLine("Error: call document has an element with more than " +
                           tesvia::transport::NumberText(int64_t(tesvia::codec::kMaxFlexAttributes)) + " attributes, refused");
        return false;
    case FlexParseRefusal::kNone:
        break;
    }
    const TiXmlNode* invoke = document.FirstChild("invoke");
    verdict = document.Error() || !invoke || !invoke->ToElement() ? PARSE_MALFORMED
                                                                   : PARSE_WELL_FORMED;
    if (!invoke || !invoke->ToElement())
        return false;
    if (const std::string* attribute = invoke->ToElement()->Attribute(std::string("name")))
        name = *attribute;
    // The first child node of that name, whatever its type: a text or
    // comment node "arguments" has no child elements, so such a call is
    // read as having no arguments.
    CFlexCallQueue::ParseArgs(invoke->FirstChild("arguments"), args);
    return true;
}

bool CFlexCallQueue::ParseFlexXML(const std::string& xml, std::string& name, ASArray& args)
{
    tesvia::codec::EParseVerdict verdict;
    return tesvia::codec::ParseCallDocument(xml, name, args, verdict);
}

bool CFlexCallQueue::ParseArgs(const TiXmlNode* parent, ASArray& args)
{
    if (!parent)
        return false;
    tesvia::transport::CNumberReader numbers;
    ReadValues(parent, args, numbers);
    return true;
}
