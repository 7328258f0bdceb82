// The registry-script registrar, run against HKCU\Software\TesviaComkitTests
// in the test run's private prefix. Each test works below its own subkey so
// the tests may run side by side.
#include "ComKit.h"

#include <gtest/gtest.h>

#include <string>

using namespace comkit;

namespace {

// Parent of the keys the tests write. The fixture leaves it in place because tests running beside
// this one may still be using it.
const char* const kBase = "Software\\TesviaComkitTests";

// Gives each test a private key named after the test, and wraps script bodies so that the
// registrar's writes land there. The reading helpers go through CRegKey, not the registrar, so a
// result is checked independently of the code under test.
class RegistrarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CComModule::Init(::GetModuleHandleA(nullptr));
        m_strName = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_strKey = std::string(kBase) + "\\" + m_strName;
        // A run that ended before TearDown may have left this key behind, and its contents would
        // mislead the Exists and Value checks. A key that is already absent also counts as
        // success. If this assertion fails, gtest skips the test body.
        ASSERT_EQ(ERROR_SUCCESS, DeleteKeyTree(HKEY_CURRENT_USER, m_strKey.c_str()));
    }
    // gtest also calls this after a fatal assertion in the test body, so a failed test still
    // clears its key.
    void TearDown() override
    {
        DeleteKeyTree(HKEY_CURRENT_USER, m_strKey.c_str());
        CComModule::Term();
    }

    // body placed inside this test's own key (a plain key: removal deletes
    // it when nothing foreign is left in it).
    std::string Script(const std::string& body) const
    {
        // NoRemove on the two outer levels makes Unregister leave the shared keys standing. The
        // test's own key has no such word and may disappear once it is empty. The body is inserted
        // as it is, so its braces must balance.
        return "HKCU\r\n{\r\n NoRemove Software\r\n {\r\n  NoRemove TesviaComkitTests\r\n  {\r\n   " + m_strName +
               "\r\n   {\r\n" + body + "\r\n   }\r\n  }\r\n }\r\n}\r\n";
    }
    // sub below this test's key; ".." names the shared base key itself.
    std::string Path(const std::string& sub) const
    {
        // The registry has no parent notation. ".." is just a marker of these helpers, compared as
        // a whole, so "..\\x" would not work.
        if (sub == "..")
            return kBase;
        // An empty sub must not leave a trailing backslash, so the test key is returned by itself.
        return sub.empty() ? m_strKey : m_strKey + "\\" + sub;
    }
    bool Exists(const std::string& sub) const
    {
        CRegKey key;
        // A failed open of whatever kind reads as "does not exist".
        return key.Open(HKEY_CURRENT_USER, Path(sub).c_str()) == ERROR_SUCCESS;
    }
    // The string value, or "<missing>".
    std::string Value(const std::string& sub, const char* pszName = nullptr) const
    {
        CRegKey key;
        std::string s;
        // A missing key and a missing value give the same text, while an existing empty string
        // gives "". A null pszName reads the key's default value.
        if (key.Open(HKEY_CURRENT_USER, Path(sub).c_str()) != ERROR_SUCCESS ||
            key.QueryString(pszName, s) != ERROR_SUCCESS)
            return "<missing>";
        return s;
    }
    // Wide twin of Value, for text such as the module path that is compared without passing
    // through the ANSI code page.
    std::wstring ValueW(const std::string& sub, const wchar_t* pszName) const
    {
        CRegKey key;
        std::wstring s;
        if (key.Open(HKEY_CURRENT_USER, Path(sub).c_str()) != ERROR_SUCCESS ||
            key.QueryString(pszName, s) != ERROR_SUCCESS)
            return L"<missing>";
        return s;
    }
    // With a null data pointer the query reports just the type and the size in bytes, and the size
    // includes the terminating zero if one was stored.
    DWORD StoredSize(const std::string& sub, const char* pszName) const
    {
        CRegKey key;
        DWORD cb = 0, dwType = 0;
        key.Open(HKEY_CURRENT_USER, Path(sub).c_str());
        ::RegQueryValueExA(key.Get(), pszName, nullptr, &dwType, nullptr, &cb);
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), dwType);
        return cb;
    }
    // Writes data the script knows nothing about. Missing parent keys are created too, so
    // "a\\b\\c\\d" can be planted in one call. A failed assertion in here leaves this helper, not
    // the calling test.
    void Plant(const std::string& sub, const char* pszName, const char* pszText)
    {
        CRegKey key;
        ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, Path(sub).c_str()));
        ASSERT_EQ(ERROR_SUCCESS, key.SetString(pszName, pszText));
    }

    std::string m_strName;
    std::string m_strKey;
};

TEST_F(RegistrarTest, RegistersKeysValuesAndNestedBraces)
{
    CRegistrar reg;
    const std::string body = R"(
        Plain = s 'Plain Default'
        {
            val Named = s 'named text'
            'Sub Key With Spaces' = s 'it''s quoted'
            {
                Deeper
                {
                    val 'Empty' = s ''
                }
            }
        }
        Bare = s word
        {0A1B2C3D-4E5F-0607-8091-A2B3C4D5E6F7} = s '{0A1B2C3D-4E5F-0607-8091-A2B3C4D5E6F7}'
        {
            Inner = s 'in a block after a braced name'
        })";
    ASSERT_EQ(S_OK, reg.Register(Script(body)));
    EXPECT_EQ("Plain Default", Value("Plain"));
    EXPECT_EQ("named text", Value("Plain", "Named"));
    // Two quotes inside quoted text stand for one, so it''s becomes it's.
    EXPECT_EQ("it's quoted", Value("Plain\\Sub Key With Spaces"));
    EXPECT_EQ("", Value("Plain\\Sub Key With Spaces\\Deeper", "Empty"));
    EXPECT_EQ("word", Value("Bare"));
    EXPECT_EQ("{0A1B2C3D-4E5F-0607-8091-A2B3C4D5E6F7}", Value("{0A1B2C3D-4E5F-0607-8091-A2B3C4D5E6F7}"))
        << "a braced GUID is a bare name";
    EXPECT_EQ("in a block after a braced name", Value("{0A1B2C3D-4E5F-0607-8091-A2B3C4D5E6F7}\\Inner"));
    EXPECT_EQ("<missing>", Value("Plain\\Sub Key With Spaces\\Deeper")) << "a key without '=' gets no default";
    // 13 characters plus the zero make 14 bytes. An empty string, checked next, still stores its
    // single zero byte.
    EXPECT_EQ(sizeof "Plain Default", StoredSize("Plain", nullptr)) << "terminating zero counted";
    EXPECT_EQ(1u, StoredSize("Plain\\Sub Key With Spaces\\Deeper", "Empty"));
}

TEST_F(RegistrarTest, ReplacesNamesInWordsAndQuotedText)
{
    CRegistrar reg;
    // The apostrophe matters: the name is used inside quoted text, and the inserted value must
    // arrive whole instead of ending the quote.
    reg.AddReplacement("MODULE", "C:\\Bob's folder\\x.dll");
    reg.AddReplacement("KEYNAME", "FromWord");
    ASSERT_EQ(S_OK, reg.Register(Script(R"(
        %KEYNAME% = s '%MODULE%'
        {
            val Percent = s '100%% sure'
            val Twice = s '%KEYNAME%-%KEYNAME%'
        })")));
    EXPECT_EQ("C:\\Bob's folder\\x.dll", Value("FromWord"));
    // A doubled percent sign yields one and starts no replacement name.
    EXPECT_EQ("100% sure", Value("FromWord", "Percent"));
    EXPECT_EQ("FromWord-FromWord", Value("FromWord", "Twice"));
}

TEST_F(RegistrarTest, ForceRemoveReplacesTheWholeKeyAndRegisteringTwiceLeavesOneSet)
{
    const std::string script = Script(R"(
        ForceRemove Forced = s 'f'
        {
            Listed = s 'l'
        }
        Kept = s 'k')");
    CRegistrar reg;
    ASSERT_EQ(S_OK, reg.Register(script));
    // Planted after the first registration, so that the second one has something to clear under
    // Forced and something to spare under Kept.
    Plant("Forced\\Stale", "v", "stale");
    Plant("Forced", "StaleValue", "stale");
    Plant("Kept\\Foreign", nullptr, "foreign");

    ASSERT_EQ(S_OK, reg.Register(script));
    EXPECT_FALSE(Exists("Forced\\Stale"));
    EXPECT_EQ("<missing>", Value("Forced", "StaleValue"));
    // Listed was deleted along with Forced and then written again by the same run.
    EXPECT_EQ("l", Value("Forced\\Listed"));
    EXPECT_EQ("f", Value("Forced"));
    EXPECT_EQ("foreign", Value("Kept\\Foreign")) << "a plain key is only opened";
    EXPECT_EQ("k", Value("Kept"));
}

TEST_F(RegistrarTest, RemovalDeletesWhatTheScriptOwnsAndSparesForeignSubkeys)
{
    const std::string script = Script(R"(
        ForceRemove Forced
        {
            Listed
        }
        Plain = s 'p'
        {
            val Named = s 'n'
            Child = s 'c'
        }
        Shared
        {
            Mine = s 'm'
        }
        NoRemove Fixed
        {
            val Named = s 'n'
            Mine = s 'm'
        })");
    CRegistrar reg;
    ASSERT_EQ(S_OK, reg.Register(script));
    // One foreign item goes into each kind of key: below a ForceRemove key, below a plain key, and
    // as a value in a NoRemove key.
    Plant("Forced\\Foreign", nullptr, "x");
    Plant("Shared\\Foreign", nullptr, "x");
    Plant("Fixed", "Other", "x");

    ASSERT_EQ(S_OK, reg.Unregister(script));
    EXPECT_FALSE(Exists("Forced")) << "ForceRemove takes everything below";
    EXPECT_FALSE(Exists("Plain"));
    // Shared loses Mine but still holds Foreign, so the plain key survives. Plain had nothing
    // foreign and went completely.
    EXPECT_TRUE(Exists("Shared\\Foreign"));
    EXPECT_FALSE(Exists("Shared\\Mine"));
    // NoRemove protects the key itself, not the values and subkeys the script lists in it.
    EXPECT_TRUE(Exists("Fixed"));
    EXPECT_FALSE(Exists("Fixed\\Mine"));
    EXPECT_EQ("<missing>", Value("Fixed", "Named"));
    EXPECT_EQ("x", Value("Fixed", "Other"));
    EXPECT_TRUE(Exists("")) << "the test key keeps Shared and Fixed";

    EXPECT_EQ(S_OK, reg.Unregister(script)) << "removing what is gone is no error";
}

TEST_F(RegistrarTest, RemovalOfANeverRegisteredScriptTouchesNothing)
{
    CRegistrar reg;
    EXPECT_EQ(S_OK, reg.Unregister(Script("A = s 'a' { B { val C = s 'c' } }\r\nNoRemove D { E }")));
    // Walking the script for removal must not create the keys it looks for, not even the test key.
    EXPECT_FALSE(Exists(""));
}

TEST_F(RegistrarTest, FaultyScriptIsRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* pszWhat;
        std::string strScript;
    };
    // Leaves three braces open, so "}}}" completes it. A case that opens one more needs four,
    // which keeps the intended fault the sole one.
    const std::string good = "HKCU { NoRemove Software { NoRemove TesviaComkitTests { " + m_strName + " = s 'x' ";
    std::string deep = good;
    // Forty nested keys with matching closing braces: the script is balanced and can be refused
    // for its depth alone.
    for (int i = 0; i < 40; ++i)
        deep += "{ K ";
    deep += std::string(40, '}') + "}}}";
    const Case cases[] = {
        {"unknown root", "HKXX { A }"},
        {"root without brace", "HKCU A"},
        {"missing closing brace", good + "}}"},
        {"unterminated quote", good + "{ val A = s 'open }}}}"},
        {"unknown replacement", good + "{ val A = s '%NOPE%' }}}}"},
        {"lone percent", good + "{ val A = s '50% off' }}}}"},
        {"type other than s", good + "{ val A = d '1' }}}}"},
        {"equals without data", good + "{ A = }}}}"},
        {"empty key name", good + "{ '' }}}}"},
        {"val without equals", good + "{ val A }}}}"},
        {"val directly below a root", "HKCU { val A = s 'a' }"},
        {"stray equals", good + "{ = s 'a' }}}}"},
        {"nesting too deep", deep},
    };
    CRegistrar reg;
    for (const Case& c : cases) {
        EXPECT_EQ(kScriptSyntaxError, reg.Register(c.strScript)) << c.pszWhat;
        EXPECT_EQ(kScriptSyntaxError, reg.Unregister(c.strScript)) << c.pszWhat;
        // The shared start already assigns 'x' to the test key, so a registrar that wrote while
        // parsing would leave that key behind.
        EXPECT_FALSE(Exists("")) << c.pszWhat;
    }
    EXPECT_EQ(S_OK, reg.Register(good + "}}}")) << "the fixture's own start is sound";
}

TEST_F(RegistrarTest, FailedRegistrationRemovesWhatItHadWritten)
{
    // Key names are limited to 255 characters.
    const std::string script = Script("First = s 'one'\r\nSecond { " + std::string(300, 'n') + " }");
    CRegistrar reg;
    const HRESULT hr = reg.Register(script);
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_NE(kScriptSyntaxError, hr);
    EXPECT_FALSE(Exists("First"));
    EXPECT_FALSE(Exists("Second"));
}

TEST_F(RegistrarTest, ScriptsFromResourcesWithModulePath)
{
    const HMODULE hSelf = ::GetModuleHandleA(nullptr);
    // The flag selects registering or unregistering. These scripts write to the shared base key,
    // which TearDown does not touch, so the test removes their values itself.
    ASSERT_EQ(S_OK, UpdateRegistryFromResource(7, true));
    EXPECT_EQ(CComModule::PathW(), ValueW("..", L"FromResource"));
    ASSERT_EQ(S_OK, UpdateRegistryFromResource(7, false));
    EXPECT_EQ("<missing>", Value("..", "FromResource"));

    std::wstring text;
    ASSERT_EQ(S_OK, LoadRegistryScript(hSelf, 8, text));
    EXPECT_EQ(L'H', text[0]) << "byte-order mark dropped";
    CRegistrar reg;
    ASSERT_EQ(S_OK, reg.RegisterResource(hSelf, 8));
    EXPECT_EQ("after bom", Value("..", "Bom"));
    ASSERT_EQ(S_OK, reg.UnregisterResource(hSelf, 8));
    EXPECT_EQ("<missing>", Value("..", "Bom"));

    EXPECT_TRUE(FAILED(reg.RegisterResource(hSelf, 9))) << "no such resource";
}

TEST_F(RegistrarTest, DeleteKeyTreeTakesEveryLevel)
{
    Plant("a\\b\\c\\d", "v", "1");
    Plant("a\\b\\e", nullptr, "2");
    Plant("a\\f", nullptr, "3");
    EXPECT_EQ(ERROR_SUCCESS, DeleteKeyTree(HKEY_CURRENT_USER, Path("a").c_str()));
    EXPECT_FALSE(Exists("a"));
    // The parent of the named key stays.
    EXPECT_TRUE(Exists(""));
    EXPECT_EQ(ERROR_SUCCESS, DeleteKeyTree(HKEY_CURRENT_USER, Path("a").c_str())) << "missing is success";
}

TEST(GuidTextTest, BracedUpperCase)
{
    // 0x0607 shows that leading zeros are kept. The first two bytes of the array form the fourth
    // group, 8091, and the other six form the last.
    const GUID g = {0x0a1b2c3d, 0x4e5f, 0x0607, {0x80, 0x91, 0xa2, 0xb3, 0xc4, 0xd5, 0xe6, 0xf7}};
    EXPECT_EQ("{0A1B2C3D-4E5F-0607-8091-A2B3C4D5E6F7}", GuidText(g));
}

} // namespace
