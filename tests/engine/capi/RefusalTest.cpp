// The C interface refuses what it can detect with a status and the thread's
// error text, and never lets an exception or a crash through.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TesviaEngineC.h"

namespace {

struct RefusalCase {
    const char* m_szName;
    std::function<TesviaStatus()> m_fnCall;
    TesviaStatus m_eExpected;
    const char* m_szText; // a part of the error text
};

void ExpectRefusals(const std::vector<RefusalCase>& cases)
{
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        EXPECT_EQ(c.m_fnCall(), c.m_eExpected);
        EXPECT_NE(std::string(TesviaLastError()).find(c.m_szText), std::string::npos)
            << "error text: " << TesviaLastError();
    }
}

// Values of each kind, and a handle that was freed.
class CValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(TesviaValueNewString(TESVIA_TEXT("text"), &m_hString), TESVIA_OK);
        ASSERT_EQ(TesviaValueNewNumber(2.5, &m_hNumber), TESVIA_OK);
        ASSERT_EQ(TesviaValueNewArray(nullptr, 0, &m_hArray), TESVIA_OK);
        ASSERT_EQ(TesviaValueNewObject(&m_hObject), TESVIA_OK);
        ASSERT_EQ(TesviaValueNewNull(&m_hFreed), TESVIA_OK);
        ASSERT_EQ(TesviaValueFree(m_hFreed), TESVIA_OK);
    }
    void TearDown() override
    {
        for (TesviaValue v : {m_hString, m_hNumber, m_hArray, m_hObject})
            EXPECT_EQ(TesviaValueFree(v), TESVIA_OK);
    }

    TesviaValue m_hString = nullptr, m_hNumber = nullptr, m_hArray = nullptr,
                m_hObject = nullptr, m_hFreed = nullptr;
    TesviaValue m_hOut = nullptr;
    const char* m_szBytes = nullptr;
    size_t m_uiLength = 0;
};

TEST_F(CValues, NullArgumentsAreRefused)
{
    int32_t number = 0;
    ExpectRefusals({
        {"output of a new value", [] { return TesviaValueNewNumber(1, nullptr); },
         TESVIA_E_NULL_ARGUMENT, "TesviaValueNewNumber: value is null"},
        {"text null with a length", [&] { return TesviaValueNewString(nullptr, 3, &m_hOut); },
         TESVIA_E_NULL_ARGUMENT, "bytes is null with a length above 0"},
        {"value handle 0", [&] { return TesviaValueGetInt(nullptr, &number); },
         TESVIA_E_NULL_ARGUMENT, "TesviaValueGetInt: value is null"},
        {"output of a read", [&] { return TesviaValueGetString(m_hString, nullptr, &m_uiLength); },
         TESVIA_E_NULL_ARGUMENT, "bytes is null"},
        {"array items null with a count", [&] { return TesviaValueNewArray(nullptr, 2, &m_hOut); },
         TESVIA_E_NULL_ARGUMENT, "args is null with a count above 0"},
        {"function pointer", [&] { return TesviaValueNewFunction(nullptr, nullptr, &m_hOut); },
         TESVIA_E_NULL_ARGUMENT, "function is null"},
        {"callback pointer", [] { return TesviaRegisterDefaultCallback(nullptr, nullptr, -1); },
         TESVIA_E_NULL_ARGUMENT, "callback is null"},
        {"bridge 0", [&] { return TesviaBridgeRoot(nullptr, &m_hOut); }, TESVIA_E_NULL_ARGUMENT,
         "bridge is null"},
        {"message text 0", [&] { return TesviaMessageText(0, &m_szBytes, &m_uiLength); },
         TESVIA_E_NULL_ARGUMENT, "wParam is null"},
        {"request record 0",
         [] {
             int32_t flash = 0;
             uint32_t response = 0;
             int awaited = 0;
             return TesviaRequestRecord(0, &flash, &response, &awaited);
         },
         TESVIA_E_NULL_ARGUMENT, "lParam is null"},
        {"message release 0", [] { return TesviaMessageRelease(0); }, TESVIA_E_NULL_ARGUMENT,
         "wParam is null"},
        {"log line null with a length", [] { return TesviaLogWriteLine(nullptr, 1); },
         TESVIA_E_NULL_ARGUMENT, "text is null"},
        {"response null with a length",
         [] { return TesviaAddResponse(1, nullptr, 4, nullptr); }, TESVIA_E_NULL_ARGUMENT,
         "document is null"},
    });
    EXPECT_EQ(m_hOut, nullptr);
}

TEST_F(CValues, FreedAndForeignHandlesAreRefused)
{
    TesviaKind kind = TESVIA_NULL;
    TesviaValue forged = reinterpret_cast<TesviaValue>(static_cast<uintptr_t>(0x7fff0001));
    ExpectRefusals({
        {"kind of a freed value", [&] { return TesviaValueKind(m_hFreed, &kind); },
         TESVIA_E_BAD_HANDLE, "TesviaValueKind: value is no live value"},
        {"second free", [&] { return TesviaValueFree(m_hFreed); }, TESVIA_E_BAD_HANDLE,
         "TesviaValueFree: value is no live value"},
        {"copy of a made-up handle", [&] { return TesviaValueCopy(forged, &m_hOut); },
         TESVIA_E_BAD_HANDLE, "no live value"},
        {"freed item appended", [&] { return TesviaArrayAppend(m_hArray, m_hFreed); },
         TESVIA_E_BAD_HANDLE, "TesviaArrayAppend: item is no live value"},
        {"freed element of a new array",
         [&] {
             TesviaValue items[] = {m_hString, m_hFreed};
             return TesviaValueNewArray(items, 2, &m_hOut);
         },
         TESVIA_E_BAD_HANDLE, "args[1] is no live value"},
        {"freed call target",
         [&] { return TesviaValueCall(m_hFreed, TESVIA_TEXT("m"), nullptr, 0, &m_hOut); },
         TESVIA_E_BAD_HANDLE, "target is no live value"},
        {"bridge never registered",
         [&] {
             int anything = 0;
             return TesviaBridgeRoot(reinterpret_cast<TesviaBridge>(&anything), &m_hOut);
         },
         TESVIA_E_BAD_HANDLE, "bridge is not registered"},
        {"removing a bridge never registered",
         [] {
             int anything = 0;
             return TesviaBridgeRemove(reinterpret_cast<TesviaBridge>(&anything));
         },
         TESVIA_E_BAD_HANDLE, "bridge is not registered"},
    });
    EXPECT_EQ(m_hOut, nullptr);
}

TEST_F(CValues, WrongKindsAreRefused)
{
    int flag = 0;
    int32_t number = 0;
    double real = 0;
    size_t count = 0;
    uint32_t bridge = 0;
    ExpectRefusals({
        {"boolean of a string", [&] { return TesviaValueGetBoolean(m_hString, &flag); },
         TESVIA_E_WRONG_KIND, "value is not a boolean"},
        {"integer of a string", [&] { return TesviaValueGetInt(m_hString, &number); },
         TESVIA_E_WRONG_KIND, "not an integer or a number"},
        {"number of an array", [&] { return TesviaValueGetNumber(m_hArray, &real); },
         TESVIA_E_WRONG_KIND, "not a number or an integer"},
        {"string of a number",
         [&] { return TesviaValueGetString(m_hNumber, &m_szBytes, &m_uiLength); },
         TESVIA_E_WRONG_KIND, "value is not a string"},
        {"length of an object", [&] { return TesviaArrayLength(m_hObject, &count); },
         TESVIA_E_WRONG_KIND, "value is not an array"},
        {"append to a string", [&] { return TesviaArrayAppend(m_hString, m_hNumber); },
         TESVIA_E_WRONG_KIND, "value is not an array"},
        {"key of an array",
         [&] { return TesviaObjectKey(m_hArray, 0, &m_szBytes, &m_uiLength); },
         TESVIA_E_WRONG_KIND, "value is not an object"},
        {"instance of a string",
         [&] { return TesviaValueGetInstance(m_hString, &m_szBytes, &m_uiLength, &bridge); },
         TESVIA_E_WRONG_KIND, "not an object handle"},
        {"function of a number",
         [&] { return TesviaValueGetFunction(m_hNumber, &m_szBytes, &m_uiLength, &bridge); },
         TESVIA_E_WRONG_KIND, "not a native function"},
        {"call on a string",
         [&] { return TesviaValueCall(m_hString, TESVIA_TEXT("m"), nullptr, 0, &m_hOut); },
         TESVIA_E_WRONG_KIND, "target is not an object handle"},
        {"property of a number",
         [&] { return TesviaValueGet(m_hNumber, TESVIA_TEXT("title"), &m_hOut); },
         TESVIA_E_WRONG_KIND, "target is not an object handle"},
    });
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(m_hOut, nullptr);
}

TEST_F(CValues, ElementsOutOfRangeAndNamesWithNulAreRefused)
{
    ExpectRefusals({
        {"index past an empty array", [&] { return TesviaArrayGet(m_hArray, 0, &m_hOut); },
         TESVIA_E_NOT_FOUND, "index 0 is past the end (0 elements)"},
        {"absent key", [&] { return TesviaObjectGet(m_hObject, TESVIA_TEXT("a"), &m_hOut); },
         TESVIA_E_NOT_FOUND, "no key \"a\""},
        {"key index past the end",
         [&] { return TesviaObjectKey(m_hObject, 0, &m_szBytes, &m_uiLength); },
         TESVIA_E_NOT_FOUND, "index 0 is past the end (0 keys)"},
        {"no bridge for a Flash id",
         [] {
             TesviaBridge bridge = nullptr;
             return TesviaBridgeByFlashID(4711, &bridge);
         },
         TESVIA_E_NOT_FOUND, "no bridge for Flash id 4711"},
        {"no control for a Flash id",
         [] {
             void* control = nullptr;
             return TesviaFlashGet(4711, &control);
         },
         TESVIA_E_NOT_FOUND, "no control has Flash id 4711"},
        {"NUL inside a log path", [] { return TesviaLogInit("a\0b", 3); },
         TESVIA_E_INVALID_ARGUMENT, "path holds a NUL byte"},
    });
    EXPECT_EQ(m_hOut, nullptr);
}

// What each read gives for what each constructor makes.
TEST_F(CValues, ValuesReadBackAsMade)
{
    TesviaValue boolean = nullptr, integer = nullptr, bytes = nullptr;
    ASSERT_EQ(TesviaValueNewBoolean(7, &boolean), TESVIA_OK);
    ASSERT_EQ(TesviaValueNewInt(-12, &integer), TESVIA_OK);
    ASSERT_EQ(TesviaValueNewString("a\0\xe9", 3, &bytes), TESVIA_OK);
    int flag = 0;
    int32_t number = 0;
    double real = 0;
    EXPECT_EQ(TesviaValueGetBoolean(boolean, &flag), TESVIA_OK);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(TesviaValueGetInt(integer, &number), TESVIA_OK);
    EXPECT_EQ(number, -12);
    EXPECT_EQ(TesviaValueGetNumber(integer, &real), TESVIA_OK);
    EXPECT_EQ(real, -12.0);
    EXPECT_EQ(TesviaValueGetInt(m_hNumber, &number), TESVIA_OK); // toward zero
    EXPECT_EQ(number, 2);
    ASSERT_EQ(TesviaValueGetString(bytes, &m_szBytes, &m_uiLength), TESVIA_OK);
    EXPECT_EQ(std::string(m_szBytes, m_uiLength), std::string("a\0\xe9", 3));
    // A null pointer with length 0 is empty text.
    TesviaValue empty = nullptr;
    ASSERT_EQ(TesviaValueNewString(nullptr, 0, &empty), TESVIA_OK);
    ASSERT_EQ(TesviaValueGetString(empty, &m_szBytes, &m_uiLength), TESVIA_OK);
    EXPECT_EQ(m_uiLength, 0u);
    for (TesviaValue v : {boolean, integer, bytes, empty})
        EXPECT_EQ(TesviaValueFree(v), TESVIA_OK);
}

// Containers hold copies: changing the source afterwards, or appending an
// array to itself, leaves what went in as it was.
TEST_F(CValues, ContainersHoldCopies)
{
    ASSERT_EQ(TesviaArrayAppend(m_hArray, m_hString), TESVIA_OK);
    ASSERT_EQ(TesviaArrayAppend(m_hArray, m_hArray), TESVIA_OK);
    ASSERT_EQ(TesviaObjectSet(m_hObject, TESVIA_TEXT("b"), m_hNumber), TESVIA_OK);
    ASSERT_EQ(TesviaObjectSet(m_hObject, TESVIA_TEXT("a"), m_hArray), TESVIA_OK);
    ASSERT_EQ(TesviaValueFree(m_hString), TESVIA_OK);
    ASSERT_EQ(TesviaValueNewString(TESVIA_TEXT("other"), &m_hString), TESVIA_OK);

    size_t count = 0;
    ASSERT_EQ(TesviaArrayLength(m_hArray, &count), TESVIA_OK);
    EXPECT_EQ(count, 2u);
    TesviaValue inner = nullptr, first = nullptr;
    ASSERT_EQ(TesviaArrayGet(m_hArray, 1, &inner), TESVIA_OK);
    ASSERT_EQ(TesviaArrayLength(inner, &count), TESVIA_OK);
    EXPECT_EQ(count, 1u); // the array as it was when appended
    ASSERT_EQ(TesviaArrayGet(m_hArray, 0, &first), TESVIA_OK);
    ASSERT_EQ(TesviaValueGetString(first, &m_szBytes, &m_uiLength), TESVIA_OK);
    EXPECT_EQ(std::string(m_szBytes, m_uiLength), "text");

    // Keys in ascending byte order.
    ASSERT_EQ(TesviaObjectCount(m_hObject, &count), TESVIA_OK);
    ASSERT_EQ(count, 2u);
    ASSERT_EQ(TesviaObjectKey(m_hObject, 0, &m_szBytes, &m_uiLength), TESVIA_OK);
    EXPECT_EQ(std::string(m_szBytes, m_uiLength), "a");
    ASSERT_EQ(TesviaObjectKey(m_hObject, 1, &m_szBytes, &m_uiLength), TESVIA_OK);
    EXPECT_EQ(std::string(m_szBytes, m_uiLength), "b");
    for (TesviaValue v : {inner, first})
        EXPECT_EQ(TesviaValueFree(v), TESVIA_OK);
}

// The error text belongs to the thread that failed.
TEST(CErrors, LastErrorIsPerThread)
{
    TesviaValue out = nullptr;
    ASSERT_EQ(TesviaValueNewString(nullptr, 1, &out), TESVIA_E_NULL_ARGUMENT);
    std::string other = "unset";
    std::thread([&] { other = TesviaLastError(); }).join();
    EXPECT_EQ(other, "");
    EXPECT_NE(std::string(TesviaLastError()).find("TesviaValueNewString"), std::string::npos);
}

// Module code's call documents: "noreturn" and the empty name send nothing;
// a native function that no bridge registered cannot be written.
TEST(CDocuments, FunctionCallsForModules)
{
    TesviaValue number = nullptr, document = nullptr;
    ASSERT_EQ(TesviaValueNewNumber(3, &number), TESVIA_OK);
    const char* bytes = nullptr;
    size_t length = 0;
    struct {
        const char* m_szName;
        const char* m_szExpected;
    } cases[] = {
        {"onDone", "<invoke name=\"onDone\" returntype=\"xml\"><arguments><number>3</number>"
                   "</arguments></invoke>"},
        {"noreturn", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        ASSERT_EQ(TesviaBuildFunctionCall(c.m_szName, strlen(c.m_szName), &number, 1, &document),
                  TESVIA_OK);
        ASSERT_EQ(TesviaValueGetString(document, &bytes, &length), TESVIA_OK);
        EXPECT_EQ(std::string(bytes, length), c.m_szExpected);
        EXPECT_EQ(TesviaValueFree(document), TESVIA_OK);
    }
    TesviaValue function = nullptr;
    ASSERT_EQ(TesviaValueNewFunction([](TesviaValue, TesviaBridge, void*) {}, nullptr, &function),
              TESVIA_OK);
    EXPECT_EQ(TesviaBuildCall(TESVIA_TEXT("f"), &function, 1, &document), TESVIA_E_BRIDGE);
    EXPECT_EQ(TesviaValueFree(function), TESVIA_OK);
    EXPECT_EQ(TesviaValueFree(number), TESVIA_OK);
}

} // namespace
