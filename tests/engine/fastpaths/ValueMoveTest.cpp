// Moves of values hand the payload over instead of copying it; the source
// is left empty, and a value may take a payload that lives inside itself.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "value/TesviaValue.h"

namespace {

TEST(ValueMove, TheTargetGetsThePayloadAndTheSourceIsLeftNull)
{
    CASObject source(ASArray{CASObject("a"), CASObject(2.0)});
    const void* payload = source.GetValuePtr();
    CASObject moved(std::move(source));
    EXPECT_EQ(moved.GetType(), AS_ARRAY);
    EXPECT_EQ(moved.GetValuePtr(), payload);
    EXPECT_EQ(source.GetType(), AS_NULL);
    EXPECT_EQ(source.GetValuePtr(), nullptr);

    CASObject target("old");
    target = std::move(moved);
    EXPECT_EQ(target.GetType(), AS_ARRAY);
    EXPECT_EQ(target.GetValuePtr(), payload);
    EXPECT_EQ(moved.GetType(), AS_NULL);
    // A moved-from value is an ordinary null value again.
    moved = std::string("again");
    EXPECT_EQ(*static_cast<std::string*>(moved.GetValuePtr()), "again");
}

TEST(ValueMove, AValueCanTakeAPayloadFromInsideItselfOrFromItself)
{
    ASObjectMap inner;
    inner["k"] = CASObject("v");
    CASObject value(ASArray{CASObject(inner), CASObject(1.0)});
    ASArray& items = *static_cast<ASArray*>(value.GetValuePtr());
    value = std::move(items[0]);
    ASSERT_EQ(value.GetType(), AS_OBJECT);
    const ASObjectMap& map = *static_cast<ASObjectMap*>(value.GetValuePtr());
    ASSERT_EQ(map.count("k"), 1u);
    EXPECT_EQ(*static_cast<std::string*>(map.at("k").GetValuePtr()), "v");

    CASObject& alias = value;
    value = std::move(alias);
    ASSERT_EQ(value.GetType(), AS_OBJECT);
    EXPECT_EQ(static_cast<ASObjectMap*>(value.GetValuePtr())->size(), 1u);
}

TEST(ValueMove, GrowingAnArrayKeepsThePayloadsOfItsValues)
{
    // Reallocation moves the values: their payloads stay where they were.
    std::vector<CASObject> values;
    values.emplace_back(ASArray(1000, CASObject(1.0)));
    const void* payload = values[0].GetValuePtr();
    for (int i = 0; i < 100; ++i)
        values.emplace_back(double(i));
    EXPECT_EQ(values[0].GetValuePtr(), payload);
    EXPECT_EQ(static_cast<ASArray*>(values[0].GetValuePtr())->size(), 1000u);
}

} // namespace
