// The C face of the movie stand-in: each function converts its arguments,
// runs the C++ movie and converts back. No exception leaves a function; an
// allocation failure inside one gives its failure status.
#include "TestMovieC.h"

#include <cstring>
#include <new>
#include <sstream>

#include "TestMovie.h"
#include "tinyxml.h"

struct TesviaTestMovie {
    TesviaTestMovie(int32_t flashID, const char* bridgeName) : m_oMovie(flashID, bridgeName) {}
    CTestMovie m_oMovie;
};

struct TesviaTestMovieCall {
    TesviaTestMovie* m_pMovie;
    CMovieCall* m_pCall;
    CASObject m_oResult;
};

namespace {

size_t CopyOut(const std::string& text, char* buffer, size_t capacity)
{
    if (buffer && capacity > 0) {
        const size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return text.size();
}

std::vector<std::string> Names(const char* list)
{
    std::vector<std::string> names;
    if (!list)
        return names;
    std::istringstream in(list);
    std::string name;
    while (std::getline(in, name, ',')) {
        if (!name.empty())
            names.push_back(name);
    }
    return names;
}

// Value text (a sequence of values) as movie-side values; false when it is
// not well-formed ExternalInterface XML.
bool ReadValues(const char* xml, ASArray& values)
{
    values.clear();
    if (!xml || !*xml)
        return true;
    std::string name;
    ASArray packed;
    const std::string document =
        std::string("<invoke name=\"values\" returntype=\"xml\"><arguments>") + xml +
        "</arguments></invoke>";
    // The engine's reader takes what it can of a broken document; the
    // movie's caller gets its mistake back instead.
    TiXmlDocument check;
    check.Parse(document.c_str());
    if (check.Error() || !CFlexCallQueue::ParseFlexXML(document, name, packed) ||
        name != "values")
        return false;
    for (const CASObject& value : packed)
        values.push_back(CTestMovie::Unpack(value));
    return true;
}

bool ReadValue(const char* xml, CASObject& value)
{
    ASArray values;
    if (!xml || !ReadValues(xml, values) || values.size() != 1)
        return false;
    value = values[0];
    return true;
}

MovieMethod Body(TesviaTestMovie* movie, TesviaTestMovieMethod body, void* user)
{
    return [movie, body, user](CMovieCall& call) {
        TesviaTestMovieCall record{movie, &call, CASObject()};
        body(user, &record);
        return record.m_oResult;
    };
}

template <typename F>
int Status(F&& work)
{
    try {
        return work();
    } catch (...) {
        return TESVIA_TEST_MOVIE_BAD_ARGUMENT;
    }
}

template <typename F>
size_t Text(F&& work, char* buffer, size_t capacity)
{
    try {
        return CopyOut(work(), buffer, capacity);
    } catch (...) {
        return CopyOut(std::string(), buffer, capacity);
    }
}

} // namespace

extern "C" {

TesviaTestMovie* TesviaTestMovie_Create(int32_t flashID, const char* bridgeName)
{
    if (!bridgeName)
        return nullptr;
    try {
        return new TesviaTestMovie(flashID, bridgeName);
    } catch (...) {
        return nullptr;
    }
}

void TesviaTestMovie_Destroy(TesviaTestMovie* movie)
{
    delete movie;
}

int TesviaTestMovie_SetDelivery(TesviaTestMovie* movie, TesviaTestMovieCallSink calls,
                                TesviaTestMovieAnswerSink answers, void* user)
{
    if (!movie)
        return TESVIA_TEST_MOVIE_BAD_ARGUMENT;
    return Status([&] {
        MovieCallSink callSink;
        MovieAnswerSink answerSink;
        if (calls) {
            callSink = [calls, user](const std::string& xml, int32_t flashID) {
                calls(user, xml.data(), xml.size(), flashID);
            };
        }
        if (answers) {
            answerSink = [answers, user](uint32_t responseID, const std::string& xml) {
                answers(user, responseID, xml.data(), xml.size());
            };
        }
        movie->m_oMovie.SetDelivery(callSink, answerSink);
        return TESVIA_TEST_MOVIE_OK;
    });
}

int TesviaTestMovie_SetAnswerLater(TesviaTestMovie* movie, int later)
{
    if (!movie)
        return TESVIA_TEST_MOVIE_BAD_ARGUMENT;
    movie->m_oMovie.SetAnswerMode(later ? CTestMovie::ANSWER_LATER : CTestMovie::ANSWER_INLINE);
    return TESVIA_TEST_MOVIE_OK;
}

int TesviaTestMovie_DescribeType(TesviaTestMovie* movie, const char* type, const char* methods,
                                 const char* accessors)
{
    if (!movie || !type)
        return TESVIA_TEST_MOVIE_BAD_ARGUMENT;
    return Status([&] {
        movie->m_oMovie.DescribeType(type, Names(methods), Names(accessors));
        return TESVIA_TEST_MOVIE_OK;
    });
}

int TesviaTestMovie_SetMethod(TesviaTestMovie* movie, const char* type, const char* method,
                              TesviaTestMovieMethod body, void* user)
{
    if (!movie || !type || !method || !body)
        return TESVIA_TEST_MOVIE_BAD_ARGUMENT;
    return Status([&] {
        movie->m_oMovie.SetMethod(type, method, Body(movie, body, user));
        return TESVIA_TEST_MOVIE_OK;
    });
}

int TesviaTestMovie_SetMethodResult(TesviaTestMovie* movie, const char* type, const char* method,
                                    const char* valueXml)
{
    if (!movie || !type || !method)
        return TESVIA_TEST_MOVIE_BAD_ARGUMENT;
    return Status([&] {
        CASObject value;
        if (!ReadValue(valueXml, value))
            return TESVIA_TEST_MOVIE_BAD_VALUE;
        movie->m_oMovie.SetMethod(type, method, [value](CMovieCall&) { return value; });
        return TESVIA_TEST_MOVIE_OK;
    });
}

uint32_t TesviaTestMovie_NewObject(TesviaTestMovie* movie, const char* type)
{
    if (!movie || !type)
        return 0;
    try {
        return movie->m_oMovie.NewObject(type);
    } catch (...) {
        return 0;
    }
}

int TesviaTestMovie_SetRoot(TesviaTestMovie* movie, uint32_t object)
{
    if (!movie)
        return TESVIA_TEST_MOVIE_BAD_ARGUMENT;
    movie->m_oMovie.SetRoot(object);
    return TESVIA_TEST_MOVIE_OK;
}

int TesviaTestMovie_SetProperty(TesviaTestMovie* movie, uint32_t object, const char* property,
                                const char* valueXml)
{
    if (!movie || !property)
        return TESVIA_TEST_MOVIE_BAD_ARGUMENT;
    return Status([&] {
        CASObject value;
        if (!ReadValue(valueXml, value))
            return TESVIA_TEST_MOVIE_BAD_VALUE;
        movie->m_oMovie.SetProperty(object, property, value);
        return TESVIA_TEST_MOVIE_OK;
    });
}

size_t TesviaTestMovie_Property(TesviaTestMovie* movie, uint32_t object, const char* property,
                                char* buffer, size_t capacity)
{
    return Text([&] {
        if (!movie || !property)
            return std::string();
        return CTestMovie::ValueXml(movie->m_oMovie.Property(object, property));
    }, buffer, capacity);
}

int TesviaTestMovie_DefineClass(TesviaTestMovie* movie, const char* className,
                                const char* instanceType, const char* staticType)
{
    if (!movie || !className || !instanceType)
        return TESVIA_TEST_MOVIE_BAD_ARGUMENT;
    return Status([&] {
        movie->m_oMovie.DefineClass(className, instanceType, staticType ? staticType : "");
        return TESVIA_TEST_MOVIE_OK;
    });
}

int TesviaTestMovie_SetFunction(TesviaTestMovie* movie, const char* name,
                                TesviaTestMovieMethod body, void* user)
{
    if (!movie || !name || !body)
        return TESVIA_TEST_MOVIE_BAD_ARGUMENT;
    return Status([&] {
        movie->m_oMovie.SetFunction(name, Body(movie, body, user));
        return TESVIA_TEST_MOVIE_OK;
    });
}

int TesviaTestMovie_Announce(TesviaTestMovie* movie)
{
    if (!movie)
        return TESVIA_TEST_MOVIE_BAD_ARGUMENT;
    return Status([&] {
        movie->m_oMovie.Announce();
        return TESVIA_TEST_MOVIE_OK;
    });
}

int TesviaTestMovie_InvokeNative(TesviaTestMovie* movie, const char* functionID,
                                 const char* argsXml)
{
    if (!movie || !functionID)
        return TESVIA_TEST_MOVIE_BAD_ARGUMENT;
    return Status([&] {
        ASArray args;
        if (!ReadValues(argsXml, args))
            return TESVIA_TEST_MOVIE_BAD_VALUE;
        movie->m_oMovie.InvokeNative(functionID, args);
        return TESVIA_TEST_MOVIE_OK;
    });
}

int TesviaTestMovie_CallHost(TesviaTestMovie* movie, const char* function, const char* argsXml)
{
    if (!movie || !function)
        return TESVIA_TEST_MOVIE_BAD_ARGUMENT;
    return Status([&] {
        ASArray args;
        if (!ReadValues(argsXml, args))
            return TESVIA_TEST_MOVIE_BAD_VALUE;
        movie->m_oMovie.CallHost(function, args);
        return TESVIA_TEST_MOVIE_OK;
    });
}

int TesviaTestMovie_OnRequest(TesviaTestMovie* movie, const char* xml, size_t length,
                              uint32_t responseID)
{
    if (!movie || (!xml && length > 0))
        return TESVIA_TEST_MOVIE_BAD_ARGUMENT;
    return Status([&] {
        CASResponse record;
        record.m_iFlashID = movie->m_oMovie.FlashID();
        record.m_uiResponseID = responseID;
        movie->m_oMovie.OnRequest(std::string(xml ? xml : "", length), record);
        return TESVIA_TEST_MOVIE_OK;
    });
}

size_t TesviaTestMovie_Answer(TesviaTestMovie* movie, const char* xml, size_t length,
                              char* buffer, size_t capacity)
{
    return Text([&] {
        if (!movie || (!xml && length > 0))
            return std::string();
        return movie->m_oMovie.Answer(std::string(xml ? xml : "", length));
    }, buffer, capacity);
}

int TesviaTestMovie_WaitForAnswers(TesviaTestMovie* movie, size_t count, uint32_t milliseconds)
{
    if (!movie)
        return TESVIA_TEST_MOVIE_BAD_ARGUMENT;
    return Status([&] {
        return movie->m_oMovie.WaitForAnswers(count, std::chrono::milliseconds(milliseconds))
                   ? TESVIA_TEST_MOVIE_OK
                   : TESVIA_TEST_MOVIE_TIMEOUT;
    });
}

size_t TesviaTestMovie_RequestCount(TesviaTestMovie* movie)
{
    if (!movie)
        return 0;
    try {
        return movie->m_oMovie.Requests().size();
    } catch (...) {
        return 0;
    }
}

size_t TesviaTestMovie_RequestFunction(TesviaTestMovie* movie, size_t index, char* buffer,
                                       size_t capacity)
{
    return Text([&] {
        if (!movie)
            return std::string();
        const std::vector<CMovieRequest> requests = movie->m_oMovie.Requests();
        return index < requests.size() ? requests[index].m_sFunction : std::string();
    }, buffer, capacity);
}

size_t TesviaTestMovie_RequestXml(TesviaTestMovie* movie, size_t index, char* buffer,
                                  size_t capacity)
{
    return Text([&] {
        if (!movie)
            return std::string();
        const std::vector<CMovieRequest> requests = movie->m_oMovie.Requests();
        return index < requests.size() ? requests[index].m_sXML : std::string();
    }, buffer, capacity);
}

size_t TesviaTestMovie_ObjectXml(uint32_t object, char* buffer, size_t capacity)
{
    return Text([&] { return CTestMovie::ValueXml(CTestMovie::ObjectRef(object)); }, buffer,
                capacity);
}

size_t TesviaTestMovie_FunctionXml(const char* functionID, char* buffer, size_t capacity)
{
    return Text([&] {
        CCPPInstance ref;
        ref.m_sID = functionID ? functionID : "";
        return CTestMovie::ValueXml(CASObject(ref));
    }, buffer, capacity);
}

TesviaTestMovie* TesviaTestMovieCall_Movie(TesviaTestMovieCall* call)
{
    return call ? call->m_pMovie : nullptr;
}

uint32_t TesviaTestMovieCall_Self(TesviaTestMovieCall* call)
{
    return call ? call->m_pCall->m_uiSelf : 0;
}

size_t TesviaTestMovieCall_ArgCount(TesviaTestMovieCall* call)
{
    return call ? call->m_pCall->m_vArgs.size() : 0;
}

size_t TesviaTestMovieCall_Arg(TesviaTestMovieCall* call, size_t index, char* buffer,
                               size_t capacity)
{
    return Text([&] {
        if (!call || index >= call->m_pCall->m_vArgs.size())
            return std::string();
        return CTestMovie::ValueXml(call->m_pCall->m_vArgs[index]);
    }, buffer, capacity);
}

size_t TesviaTestMovieCall_ArgFunction(TesviaTestMovieCall* call, size_t index, char* buffer,
                                       size_t capacity)
{
    return Text([&] {
        if (!call || index >= call->m_pCall->m_vArgs.size() ||
            call->m_pCall->m_vArgs[index].GetType() != AS_CPPINSTANCE)
            return std::string();
        return call->m_pCall->m_vArgs[index].GetCPPInstance()->m_sID;
    }, buffer, capacity);
}

int TesviaTestMovieCall_Return(TesviaTestMovieCall* call, const char* valueXml)
{
    if (!call)
        return TESVIA_TEST_MOVIE_BAD_ARGUMENT;
    return Status([&] {
        CASObject value;
        if (!ReadValue(valueXml, value))
            return TESVIA_TEST_MOVIE_BAD_VALUE;
        call->m_oResult = value;
        return TESVIA_TEST_MOVIE_OK;
    });
}

int TesviaTestMovieCall_ReturnObject(TesviaTestMovieCall* call, uint32_t object)
{
    if (!call)
        return TESVIA_TEST_MOVIE_BAD_ARGUMENT;
    return Status([&] {
        call->m_oResult = CTestMovie::ObjectRef(object);
        return TESVIA_TEST_MOVIE_OK;
    });
}

int TesviaTestMovieCall_ReturnError(TesviaTestMovieCall* call, const char* message)
{
    if (!call || !message)
        return TESVIA_TEST_MOVIE_BAD_ARGUMENT;
    return Status([&] {
        call->m_oResult = CTestMovie::Error(message);
        return TESVIA_TEST_MOVIE_OK;
    });
}

} // extern "C"
