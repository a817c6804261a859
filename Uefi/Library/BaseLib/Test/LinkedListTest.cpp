// The linked-list functions: the ring stays consistent in both directions
// through inserts, removals and swaps.

#include <Library/BaseLib.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class LinkedListTest : public ::testing::Test {
 protected:
  LIST_ENTRY Head;
  LIST_ENTRY Nodes[4];  // named A, B, C, D in the expectations

  void SetUp() override {
    InitializeListHead(&Head);
    for (LIST_ENTRY &Node : Nodes) {
      // Poisoned links show up at once if a function reads them.
      Node.ForwardLink = nullptr;
      Node.BackLink = nullptr;
    }
  }

  void Append(const char *Names) {
    for (; *Names != '\0'; Names++) {
      EXPECT_EQ(InsertTailList(&Head, Node(*Names)), &Head);
    }
  }

  LIST_ENTRY *Node(char Name) { return &Nodes[Name - 'A']; }

  std::string Name(const LIST_ENTRY *Entry) const {
    if (Entry == &Head) {
      return "H";
    }
    for (UINTN Index = 0; Index < ARRAY_SIZE(Nodes); Index++) {
      if (Entry == &Nodes[Index]) {
        return std::string(1, (char)('A' + Index));
      }
    }
    return "?";
  }

  // The list read forwards; fails if it is not a ring of consistent links
  // or if reading it backwards does not give the reverse.
  std::string Walk() const {
    std::string Forward;
    const LIST_ENTRY *Previous = &Head;
    for (LIST_ENTRY *Link = GetFirstNode(&Head); !IsNull(&Head, Link);
         Link = GetNextNode(&Head, Link)) {
      EXPECT_EQ(Link->BackLink, Previous) << "at " << Name(Link);
      Forward += Name(Link);
      Previous = Link;
      if (Forward.size() > ARRAY_SIZE(Nodes)) {
        ADD_FAILURE() << "the ring does not close: " << Forward;
        return Forward;
      }
    }
    EXPECT_EQ(Head.BackLink, Previous);

    std::string Backward;
    for (LIST_ENTRY *Link = GetPreviousNode(&Head, &Head); !IsNull(&Head, Link);
         Link = GetPreviousNode(&Head, Link)) {
      Backward.insert(0, Name(Link));
      if (Backward.size() > ARRAY_SIZE(Nodes)) {
        break;
      }
    }
    EXPECT_EQ(Backward, Forward) << "read backwards";
    return Forward;
  }
};

TEST_F(LinkedListTest, EmptyList) {
  EXPECT_TRUE(IsListEmpty(&Head));
  EXPECT_EQ(GetFirstNode(&Head), &Head);
  EXPECT_EQ(Walk(), "");

  LIST_ENTRY Static = INITIALIZE_LIST_HEAD_VARIABLE(Static);
  EXPECT_TRUE(IsListEmpty(&Static));
  EXPECT_EQ(Static.BackLink, &Static);
}

TEST_F(LinkedListTest, InsertHeadAndTail) {
  EXPECT_EQ(InsertTailList(&Head, Node('A')), &Head);
  EXPECT_EQ(InsertTailList(&Head, Node('B')), &Head);
  EXPECT_EQ(InsertHeadList(&Head, Node('C')), &Head);
  EXPECT_EQ(InsertHeadList(&Head, Node('D')), &Head);
  EXPECT_EQ(Walk(), "DCAB");
  EXPECT_FALSE(IsListEmpty(&Head));
  EXPECT_EQ(GetFirstNode(&Head), Node('D'));

  EXPECT_TRUE(IsNodeAtEnd(&Head, Node('B')));
  EXPECT_FALSE(IsNodeAtEnd(&Head, Node('A')));
  EXPECT_FALSE(IsNodeAtEnd(&Head, &Head));
  EXPECT_TRUE(IsNull(&Head, GetNextNode(&Head, Node('B'))));
  EXPECT_TRUE(IsNull(&Head, GetPreviousNode(&Head, Node('D'))));
}

TEST_F(LinkedListTest, RemoveReturnsTheFollowingNode) {
  Append("ABCD");
  EXPECT_EQ(RemoveEntryList(Node('B')), Node('C'));  // middle
  EXPECT_EQ(Walk(), "ACD");
  EXPECT_EQ(RemoveEntryList(Node('A')), Node('C'));  // first
  EXPECT_EQ(Walk(), "CD");
  EXPECT_EQ(RemoveEntryList(Node('D')), &Head);  // last
  EXPECT_EQ(Walk(), "C");
  EXPECT_TRUE(IsNodeAtEnd(&Head, Node('C')));
  EXPECT_EQ(RemoveEntryList(Node('C')), &Head);
  EXPECT_TRUE(IsListEmpty(&Head));
  EXPECT_EQ(Walk(), "");

  // A removed node can go into the list again.
  InsertHeadList(&Head, Node('B'));
  EXPECT_EQ(Walk(), "B");
}

TEST_F(LinkedListTest, Swap) {
  struct {
    char First;  // 'H': the head
    char Second;
    const char *After;
  } const Cases[] = {
      {'A', 'B', "BACD"},  // neighbours, in order
      {'B', 'A', "BACD"},  // neighbours, reversed
      {'C', 'D', "ABDC"},  // last two
      {'A', 'C', "CBAD"},  // one node between
      {'A', 'D', "DBCA"},  // first and last
      {'D', 'A', "DBCA"},
      {'B', 'B', "ABCD"},
      {'H', 'A', "BCDA"},  // the head takes A's place, so A ends up last
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(std::string(1, Case.First) + Case.Second);
    SetUp();
    Append("ABCD");
    LIST_ENTRY *First = Case.First == 'H' ? &Head : Node(Case.First);
    EXPECT_EQ(SwapListEntries(First, Node(Case.Second)), Node(Case.Second));
    EXPECT_EQ(Walk(), Case.After);
  }
}

// A NULL list or link ends a walk instead of faulting.
TEST_F(LinkedListTest, NullArguments) {
  Append("AB");
  EXPECT_TRUE(IsListEmpty(nullptr));
  EXPECT_TRUE(IsNull(&Head, nullptr));
  EXPECT_TRUE(IsNull(nullptr, Node('A')));
  EXPECT_FALSE(IsNodeAtEnd(nullptr, Node('A')));
  EXPECT_EQ(GetFirstNode(nullptr), nullptr);
  EXPECT_EQ(GetNextNode(&Head, nullptr), nullptr);
  EXPECT_EQ(InsertTailList(&Head, nullptr), nullptr);
  EXPECT_EQ(InsertHeadList(nullptr, Node('C')), nullptr);
  EXPECT_EQ(RemoveEntryList(nullptr), nullptr);
  EXPECT_EQ(SwapListEntries(Node('A'), nullptr), nullptr);
  EXPECT_EQ(InitializeListHead(nullptr), nullptr);
  EXPECT_EQ(Walk(), "AB");
}

}  // namespace
