// A model file loaded for review: the library's reading of it, at the file's places and under
// its keys, whatever order and keys the file chose; and the times an administrator writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "inspect/QuorvaneReview.h"
#include "platform/PLMIPosCoreSecurityAdmin.h"
#include "standin/ClientCoreHost.h"
#include "tests/inspect/ReviewModels.h"

namespace {

namespace inspect = quorvane::inspect;
using quorvane::testing::Document;
using ::testing::IsEmpty;

// A session of its own, with the people the file names made as quorvane-model makes them.
inspect::FileModel Reviewed(const std::string& text) {
  // The session is local, so it ends when this helper returns; the tests read the FileModel
  // afterwards and may rely on nothing the session owned.
  zeb::standin::ClientCoreSession session;
  session.SetDictionary({});
  const ZEBBaseUnknown_var manager = session.CreateSecurityManager();
  // Captures the session by reference, so it is usable only during this call. A kind that is
  // neither Organization nor Project becomes a person reference.
  const auto resolve = [&](const inspect::PeopleReference& wanted) {
    return session.CreateReference(wanted.kind == inspect::Kind::Organization
                                       ? "PLMPosOrganizationRef"
                                   : wanted.kind == inspect::Kind::Project ? "PLMPosProjectRef"
                                                                           : "PLMPosPersonRef",
                                   {{"V_id", std::string(wanted.id)}});
  };
  return inspect::LoadForReview(text, ZEBCast<PLMIPosCoreSecurityAdmin>(manager), resolve);
}

TEST(LoadForReview, PutsTheLibrarysReadingAtTheFilesPlacesUnderItsKeys) {
  // The golden model with keys of the file's own, its nodes in the reverse of the walk's order.
  const Document document =
      quorvane::testing::Rewritten(quorvane::testing::GoldenDocument(), "my ");
  const inspect::FileModel file = Reviewed(document.dump());
  ASSERT_THAT(file.errors, IsEmpty());
  // Must hold before the loop below, which indexes the document's nodes up to fileNodes.
  ASSERT_EQ(file.fileNodes, document["nodes"].size());
  ASSERT_EQ(file.model.nodes.size(), file.fileNodes) << "the library holds nothing else";
  // Compares place by place: since the file's nodes are reversed, a reading left in the walk's
  // order would put the wrong key at an index.
  for (std::size_t at = 0; at < file.fileNodes; ++at) {
    EXPECT_EQ(file.model.nodes[at].key, document["nodes"][at]["key"]);
    EXPECT_EQ(file.model.nodes[at].id, document["nodes"][at]["id"]);
  }
  const inspect::Node& authorization = file.model.nodes[*file.model.Find("my authorization-2")];
  // 1704067200 is 2024-01-01T00:00:00Z in Unix seconds.
  EXPECT_EQ(authorization.expiration, 1704067200);
  ASSERT_EQ(authorization.edges.size(), 2u);
  // An edge's target is an index into model.nodes, so it has to follow the nodes to their places
  // in the file.
  EXPECT_EQ(file.model.nodes[authorization.edges[1].target].key, "my person-2");
  // The pointer counts from zero in the file as written, so 4 is the fifth node of the reversed
  // list.
  EXPECT_EQ(inspect::NodePointer(file, *file.model.Find("my person-2"), "id"), "/nodes/4/id");
  EXPECT_EQ(file.model.entities.size(), document["entities"].size());
}

TEST(LoadForReview, GivesTheErrorsOfAFileThatDoesNotLoad) {
  // Valid JSON, but without any of a model's content, so the failure is not one of JSON syntax.
  const inspect::FileModel file = Reviewed("{}");
  EXPECT_FALSE(file.errors.empty());
  EXPECT_THAT(file.model.nodes, IsEmpty());
}

// An empty seconds means the text is refused, which keeps a refusal distinct from the valid times
// 0 and -1.
struct TimeCase {
  const char* text;
  std::optional<std::int64_t> seconds;
};

class Times : public ::testing::TestWithParam<TimeCase> {};

TEST_P(Times, ReadAsAnAdministratorWritesThem) {
  EXPECT_EQ(inspect::ParseTime(GetParam().text), GetParam().seconds) << GetParam().text;
}

// A bare date means midnight UTC and a bare integer is taken as seconds, negative ones included.
// For 2024-02-29T12:30:15Z, midnight is 1709164800 and the time adds 45015, giving 1709209815.
// Refused are days and months outside the calendar, hour 24, a space in place of T, unpadded
// fields, empty text, words, and a number too large for 64 bits.
INSTANTIATE_TEST_SUITE_P(
    ParseTime, Times,
    ::testing::Values(TimeCase{"2026-01-01", 1767225600}, TimeCase{"1970-01-01", 0},
                      TimeCase{"2024-02-29T12:30:15Z", 1709209815},
                      TimeCase{"1969-12-31T23:59:59Z", -1}, TimeCase{"1767225600", 1767225600},
                      TimeCase{"-86400", -86400}, TimeCase{"2023-02-29", std::nullopt},
                      TimeCase{"2026-13-01", std::nullopt},
                      TimeCase{"2026-01-01T24:00:00Z", std::nullopt},
                      TimeCase{"2026-01-01 08:00:00", std::nullopt},
                      TimeCase{"2026-1-1", std::nullopt}, TimeCase{"", std::nullopt},
                      TimeCase{"tomorrow", std::nullopt},
                      TimeCase{"99999999999999999999", std::nullopt}));

}  // namespace
