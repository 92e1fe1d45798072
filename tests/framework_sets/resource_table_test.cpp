/*
 * Checks a table that hands out numeric ids for shared resources, each id tied to the page label
 * it was added under. Lookups and closing need both label and id, and get also checks the
 * resource's type. Closing drops the table's reference, singly or for a whole page.
 */
#include "framework/command_sets/resource_table.h"

#include <gtest/gtest.h>

namespace qovra::framework::sets {
namespace {

struct Note final : Resource {
    explicit Note(int v) : value(v) {}
    int value;
};
// A second kind of resource, there to be asked for as the wrong type.
struct Other final : Resource {};

TEST(ResourceTable, IdsBelongToTheirPage) {
    ResourceTable table;
    ResourceId mine = table.add("main", std::make_shared<Note>(1));
    ResourceId theirs = table.add("private-1", std::make_shared<Note>(2));
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(table.get<Note>("main", mine).value()->value, 1);
    // An id of another page is reported as not found, with no hint that it exists elsewhere.
    EXPECT_EQ(table.get<Note>("main", theirs).error(),
              "resource id " + std::to_string(theirs) + " not found");
    EXPECT_EQ(table.close("main", theirs).error(),
              "resource id " + std::to_string(theirs) + " not found");
    // The refused close above has left the other page's resource in place.
    EXPECT_EQ(table.get<Note>("private-1", theirs).value()->value, 2);
    EXPECT_EQ(table.get<Note>("nobody", mine).error(),
              "resource id " + std::to_string(mine) + " not found");
}

TEST(ResourceTable, KindsAreChecked) {
    ResourceTable table;
    ResourceId id = table.add("main", std::make_shared<Other>());
    EXPECT_EQ(table.get<Note>("main", id).error(),
              "resource id " + std::to_string(id) + " is not of the expected kind");
    EXPECT_TRUE(table.get<Other>("main", id));
}

TEST(ResourceTable, ClosingFreesAndIdsAreNeverReused) {
    ResourceTable table;
    auto note = std::make_shared<Note>(7);
    // The weak pointer watches without owning. Once note is moved into the table, the table holds
    // the only lasting reference, so closing must destroy the object.
    std::weak_ptr<Note> watch = note;
    ResourceId id = table.add("main", std::move(note));
    // The pointer from lock() lives only until the end of this statement and does not keep the
    // note alive afterwards.
    EXPECT_EQ(table.id_of("main", watch.lock().get()), id);
    ASSERT_TRUE(table.close("main", id));
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(table.close("main", id));
    // 0 stands for no id.
    EXPECT_EQ(table.id_of("main", nullptr), 0u);
    ResourceId next = table.add("main", std::make_shared<Note>(8));
    EXPECT_GT(next, id);

    table.add("main", std::make_shared<Note>(9));
    table.add("other", std::make_shared<Note>(10));
    // Notes 8 and 9 are still open under main; 7 was closed earlier and is not counted again.
    EXPECT_EQ(table.close_all("main"), 2u);
    EXPECT_EQ(table.count("main"), 0u);
    EXPECT_EQ(table.count("other"), 1u);
    EXPECT_EQ(table.close_all("main"), 0u);
}

} // namespace
} // namespace qovra::framework::sets
