// A host program sees only the umbrella header and the exported interface;
// values built here are copied and read across the library boundary, and an
// exception thrown inside the library is caught here.
#include "TesviaEngine.h"

#include <gtest/gtest.h>

TEST(HostHeader, BuildCopyReadAndCatch)
{
    ASArray list;
    list.push_back(CASObject("name"));
    list.push_back(CASObject(int32_t(3)));
    CASObject value(list);
    CASObject copy = value;
    CASValue view;
    copy.GetValue(view);
    ASSERT_EQ(AS_ARRAY, view.m_eType);
    ASSERT_EQ(2u, view.m_pArray->size());
    std::string name;
    int32_t number = 0;
    EXPECT_TRUE(CUtilityFunc::GetASValue((*view.m_pArray)[0], name));
    EXPECT_TRUE(CUtilityFunc::GetASValue((*view.m_pArray)[1], number));
    EXPECT_EQ("name", name);
    EXPECT_EQ(3, number);

    bool caught = false;
    try {
        value.GetObjectMap();
    } catch (const CBridgeException& e) {
        caught = std::string(e.what()) == "ASObject has no object map!";
    }
    EXPECT_TRUE(caught);
}
