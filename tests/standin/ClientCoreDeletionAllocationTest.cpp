// Deletions when the standard library's allocations fail: the transaction's deletion deletes all
// it was given or nothing (E_OUTOFMEMORY), and a session's end deletes everything without
// allocating at all.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/PLMIPosCoreObject.h"
#include "platform/ZEBPLMClientCore.h"
#include "standin/ClientCoreHost.h"
#include "tests/support/LiveObjectCheck.h"
#include "tests/support/RefusedAllocations.h"

namespace {

using quorvane::testing::RefusedAllocations;
using zeb::standin::ClientCoreSession;

// A reference with instances (one, and `more`) and a connection under it, and an instance of it
// elsewhere: a deletion of it takes four entities and `more`.
struct Tree {
  explicit Tree(ClientCoreSession& session, int more = 0)
      : root(session.CreateReference("PLMPosAuthACIRef")),
        other(session.CreateReference("PLMPosACIGroupRef")) {
    const ZEBBaseUnknown_var organization = session.CreateReference("PLMPosOrganizationRef");
    for (int made = 0; made <= more; ++made) session.CreateInstance(root, organization);
    session.CreateConnection(root, "PLMPosAuthorizationCnx");
    session.CreateInstance(other, root);
    view = ZEBCast<ZEBIPLMClientCoreSpecializedEntity>(root);
    list.Append(view.Get());
    ZEBPLMClientCore::GetCurrent(transaction.Put());
  }
  ZEBBaseUnknown_var root, other;
  ZEBVar<ZEBIPLMClientCoreSpecializedEntity> view;
  ZEBListPtrZEBIPLMClientCoreSpecializedEntity list;
  ZEBVar<ZEBIPLMClientCoreTransaction> transaction;
};

TEST(DeletionWithoutMemory, DeletesAllItWasGivenOrNothing) {
  using Mode = RefusedAllocations::Mode;
  // A few entities, and a deletion long enough to be listed in a block.
  const struct {
    int more;
    Mode mode;
  } cases[] = {{0, Mode::Once}, {0, Mode::FromThenOn}, {20, Mode::Once}, {20, Mode::FromThenOn}};
  for (const auto& [more, mode] : cases) {
    SCOPED_TRACE(more);
    int k = 1;
    for (; k < 64; ++k) {
      ClientCoreSession session;
      Tree tree(session, more);
      const std::size_t entities = session.EntityCount();
      const std::size_t calls = session.DeletionJournal().size();
      RefusedAllocations::FailNth(k, mode);
      const HRESULT result = tree.transaction->DeleteEntities(tree.list);
      const bool reached = RefusedAllocations::Refused() > 0;
      RefusedAllocations::Disarm();
      SCOPED_TRACE(k);
      if (!reached) {
        EXPECT_EQ(result, S_OK);
        EXPECT_EQ(session.EntityCount(), entities - 4 - more);
        break;
      }
      EXPECT_EQ(result, E_OUTOFMEMORY);
      EXPECT_EQ(session.EntityCount(), entities);
      EXPECT_FALSE(session.IsDeleted(tree.root));
      EXPECT_EQ(session.DeletionJournal().size(), calls) << "a deletion refused is not recorded";
      // Nothing was half done: the deletion goes through once memory is back.
      EXPECT_EQ(tree.transaction->DeleteEntities(tree.list), S_OK);
      EXPECT_EQ(session.EntityCount(), entities - 4 - more);
    }
    EXPECT_GT(k, 1) << "a deletion allocates";
    EXPECT_LT(k, 64);
  }
}

TEST(DeletionWithoutMemory, TheSessionsEndDeletesEverythingWithoutAllocating) {
  const quorvane::testing::LiveObjectCheck check;
  std::optional<ClientCoreSession> session(std::in_place);
  std::optional<Tree> tree(std::in_place, *session);
  ZEBBaseUnknown_var held = tree->other;  // lives on past the session's end
  tree.reset();
  {
    const RefusedAllocations refused;  // every allocation from here on fails
    session.reset();
  }
  EXPECT_EQ(RefusedAllocations::Count(), 0) << "the session's end allocated";
  EXPECT_EQ(ZEBCast<PLMIPosCoreObject>(held), nullptr) << "a deleted entity's object answers";
  held = nullptr;
  check.ExpectNoGrowth("the session's end");
}

}  // namespace
