/*
 * Exercises TList with ints: one test follows order, count and links through inserts, removals and
 * pops, the other catches the fatal stop that a missing element causes.
 */
#include <gtest/gtest.h>

#include "TList.h"
#include "qor_test_support.h"

class TListTest : public QorHostTest {};

TEST_F(TListTest, KeepsOrderThroughInsertsAndRemovals) {
    TList<int> list;
    list.AddTail(2);
    list.AddHead(1);
    list.AddTail(4);
    list.InsertBefore(list.Find(4), 3);
    // A null position makes InsertAfter put the element at the head, so 1, 2, 3, 4 becomes 0, 1,
    // 2, 3, 4.
    list.InsertAfter(nullptr, 0);
    std::vector<int> seen;
    for (auto *n = list.GetHead(); n; n = n->next) seen.push_back(n->data);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
    list.Remove(0);
    list.Remove(4);
    list.Remove(2);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetHead()->data, 1);
    EXPECT_EQ(list.GetTail()->data, 3);
    EXPECT_EQ(list.GetTail()->prev, list.GetHead());
    EXPECT_EQ(list.PopHead(), 1);
    EXPECT_EQ(list.PopHead(), 3);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTail(), nullptr);
}

TEST_F(TListTest, RemovingAMissingElementStopsWithPCurr) {
    TList<int> list;
    list.AddTail(7);
    std::string title, text;
    EXPECT_FATAL_STOP(list.Remove(8), title, text);
    EXPECT_EQ(text, "Assert Failed: pCurr\nin TList line 317");
    EXPECT_FATAL_STOP(list.Unlink(8), title, text);
    EXPECT_EQ(text, "Assert Failed: pCurr\nin TList line 355");
    // Neither stop changed the count: the 7 is still in.
    EXPECT_EQ(list.GetCount(), 1);
}
