// The servers' one way to read a registry text, against values planted below
// HKCU\Software\TesviaComkitTests in the test run's private prefix. Each test
// works below its own subkey so the tests may run side by side.
#include "ComKit.h"

#include <gtest/gtest.h>

#include <string>

using namespace comkit;

namespace {

class RegTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_strKey = L"Software\\TesviaComkitTests\\" + std::wstring(name.begin(), name.end());
        m_pszKey = m_strKey.c_str();
        ASSERT_EQ(ERROR_SUCCESS, DeleteKeyTree(HKEY_CURRENT_USER, m_pszKey));
    }
    void TearDown() override { DeleteKeyTree(HKEY_CURRENT_USER, m_pszKey); }

    void Plant(const wchar_t* name, DWORD type, const std::wstring& data)
    {
        CRegKey key;
        ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, m_pszKey));
        ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExW(key.Get(), name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                                  static_cast<DWORD>(data.size() * sizeof(wchar_t))));
    }

    std::wstring m_strKey;
    const wchar_t* m_pszKey = nullptr;  // this test's own key
};

TEST_F(RegTextTest, EndsAtTheFirstZeroAndRefusesWhatIsNoText)
{
    using namespace std::string_literals;
    struct Case {
        const char* what;
        DWORD type;
        std::wstring stored;  // every character stored, terminator included where wanted
        LONG result;
        std::wstring text;    // what the caller gets; "untouched" where the read fails
    };
    const Case kCases[] = {
        {"plain text", REG_SZ, L"https://listed.example\0"s, ERROR_SUCCESS, L"https://listed.example"},
        {"a second entry after a zero", REG_SZ, L"https://listed.example\0;https://other.example\0"s, ERROR_SUCCESS,
         L"https://listed.example"},
        {"a zero first", REG_SZ, L"\0https://other.example\0"s, ERROR_SUCCESS, L""},
        {"no terminator", REG_SZ, L"C:\\Suite"s, ERROR_SUCCESS, L"C:\\Suite"},
        {"empty", REG_SZ, L""s, ERROR_SUCCESS, L""},
        {"expandable text", REG_EXPAND_SZ, L"%SystemRoot%\0"s, ERROR_INVALID_DATATYPE, L"untouched"},
        {"several texts", REG_MULTI_SZ, L"a\0b\0\0"s, ERROR_INVALID_DATATYPE, L"untouched"},
        {"a number", REG_DWORD, L"\x0001\x0000"s, ERROR_INVALID_DATATYPE, L"untouched"},
    };
    for (const Case& c : kCases) {
        Plant(L"Value", c.type, c.stored);
        std::wstring text = L"untouched";
        EXPECT_EQ(c.result, ReadRegistryText(HKEY_CURRENT_USER, m_pszKey, L"Value", 0, text)) << c.what;
        EXPECT_EQ(c.text, text) << c.what;
    }
}

TEST_F(RegTextTest, MissingKeyOrValueLeavesTheTextAlone)
{
    std::wstring text = L"untouched";
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, ReadRegistryText(HKEY_CURRENT_USER, m_pszKey, L"Value", 0, text));
    Plant(L"Other", REG_SZ, std::wstring(L"x", 2));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, ReadRegistryText(HKEY_CURRENT_USER, m_pszKey, L"Value", 0, text));
    EXPECT_EQ(L"untouched", text);
}

// A 32-bit prefix has one view, so every choice of view reads the same value;
// the view flag must reach the open as a view, never fail it.
TEST_F(RegTextTest, ReadsThroughTheChosenView)
{
    Plant(L"Value", REG_SZ, std::wstring(L"C:\\Suite\0", 9));
    for (REGSAM view : {REGSAM(0), REGSAM(KEY_WOW64_32KEY), REGSAM(KEY_WOW64_64KEY)}) {
        std::wstring text;
        EXPECT_EQ(ERROR_SUCCESS, ReadRegistryText(HKEY_CURRENT_USER, m_pszKey, L"Value", view, text)) << view;
        EXPECT_EQ(L"C:\\Suite", text) << view;
    }
}

} // namespace
