// The gateway's certificate queries and the activation report, against the simulator.
#include "ops/cert_query.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/result_codes.h"
#include "ops/activation_report.h"
#include "ops/sim_certs.h"
#include "session/session_sim_fixture.h"

namespace valo::test {
namespace {

// Tests run logged in against the simulator. startWithCerts wraps scenarioWithCerts so a test only
// names the certificates the user holds.
class CertQueryTest : public SessionSimTest {
 protected:
  // Logged in as the demo user, who holds `certs` (oldest first).
  void startWithCerts(const nlohmann::json& certs) {
    ASSERT_NO_FATAL_FAILURE(startLoggedIn(scenarioWithCerts(certs).dump()));
  }
};

// Of two certificates listed oldest first, the query answers the later one, serial "12", without
// its rtnCode or rtnMsg.
TEST_F(CertQueryTest, ServerQueryAnswersTheNewestCertificateAndRemembersTheCn) {
  const SimCert older = simCertFor("A123456789-00", "11", "N");
  const SimCert newer = simCertFor("A123456789-00", "12", "Y");
  ASSERT_NO_FATAL_FAILURE(startWithCerts(nlohmann::json::array({older.json, newer.json})));

  ParamMap fields;
  std::string message = "stale";
  ASSERT_EQ(queryServerCertInfo(context(), kUserId, fields, message), 0);
  EXPECT_EQ(message, "");
  EXPECT_EQ(fields, newer.fields);
  EXPECT_EQ(fields.at("serial"), "12");
  EXPECT_EQ(fields.count("rtnCode") + fields.count("rtnMsg"), 0u);

  // The second query asks for the certificate only: the CN is remembered.
  ParamMap again;
  // A second query, even for another user id, posts no second getCn. The qryCert post reuses the
  // CN stored from the first.
  ASSERT_EQ(queryServerCertInfo(context(), "B987654321", again, message), 0);
  EXPECT_EQ(again, newer.fields);
  EXPECT_EQ(posts("getCn").size(), 1u);
  ASSERT_EQ(posts("qryCert").size(), 2u);
  EXPECT_EQ(parameter(posts("qryCert")[1], "cn"), kCn);
  EXPECT_TRUE(posts("qryCert")[1]["violations"].empty()) << posts("qryCert")[1].dump();
}

TEST_F(CertQueryTest, ServerQueryFailures) {
  struct Case {
    const char* name;
    nlohmann::json scenario;
    int code;
  };
  const nlohmann::json noCn = {{"users", {{{"id", kUserId}, {"password", kPassword}}}}};
  // A user without a CN, a missing certificate and a reply that is not XML each have their own
  // code. A reply under another key and an HTTP 500 both give 1.
  const Case cases[] = {
      {"no cn from getCn", noCn, 54401},
      {"no certificate (rtnCode 1)", nlohmann::json::object(), 54405},
      {"reply not XML", {{"faults", {{"qryCert", {{"notXml", true}}}}}}, 54403},
      {"reply under another key", {{"faults", {{"qryCert", {{"wrongKey", true}}}}}}, 1},
      {"HTTP 500", {{"faults", {{"qryCert", {{"httpStatus", 500}}}}}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(startLoggedIn(c.scenario.dump()));
    ParamMap fields;
    std::string message;
    EXPECT_EQ(queryServerCertInfo(context(), kUserId, fields, message), c.code);
    EXPECT_EQ(message, formatErrorMessage(c.code));
    // On every failure the output map stays empty.
    EXPECT_TRUE(fields.empty());
  }
}

TEST_F(CertQueryTest, ServerQueryWithoutCnAsksNothingMore) {
  ASSERT_NO_FATAL_FAILURE(startLoggedIn(nlohmann::json({{"users", {{{"id", kUserId}}}}}).dump()));
  ParamMap fields;
  std::string message;
  EXPECT_EQ(queryServerCertInfo(context(), kUserId, fields, message), 54401);
  EXPECT_EQ(message, "<54401>轉換取得 cn 失敗");
  // When getCn yields nothing, no CN is stored in the config and qryCert is never posted.
  EXPECT_EQ(context().config.get("cn"), "");
  EXPECT_TRUE(posts("qryCert").empty());
}

// A certificate entry with no fields still counts as success, with an empty map.
TEST_F(CertQueryTest, ServerQueryWithNoFieldsIsStillSuccess) {
  ASSERT_NO_FATAL_FAILURE(startWithCerts(nlohmann::json::array({nlohmann::json::object()})));
  ParamMap fields;
  std::string message;
  EXPECT_EQ(queryServerCertInfo(context(), kUserId, fields, message), 0);
  EXPECT_TRUE(fields.empty());
}

TEST_F(CertQueryTest, ServerQueryPassesRepeatedAndEmptyElementsAsTheReplyHasThem) {
  ASSERT_NO_FATAL_FAILURE(startLoggedIn(
      nlohmann::json({{"faults",
                       {{"qryCert",
                         {{"replyXml",
                           "<r><rtnCode>0</rtnCode><rtnMsg>ok</rtnMsg><serial>1</serial>"
                           "<serial>2</serial><state/><cn>it's</cn></r>"}}}}}})
          .dump()));
  ParamMap fields;
  std::string message;
  ASSERT_EQ(queryServerCertInfo(context(), kUserId, fields, message), 0);
  // For a repeated element the last value wins ("2" over "1"). An empty element is kept as an
  // empty string, rtnCode and rtnMsg are dropped, and the apostrophe passes unchanged.
  EXPECT_EQ(fields, (ParamMap{{"cn", "it's"}, {"serial", "2"}, {"state", ""}}));
}

// These posts return field maps and report failure only as an empty map. rtnCode is ignored, so an
// inactive certificate still comes back.
TEST_F(CertQueryTest, PostQueriesIgnoreRtnCodeAndFailQuietly) {
  const SimCert inactive = simCertFor("A123456789-00", "21", "N");
  ASSERT_NO_FATAL_FAILURE(startWithCerts(nlohmann::json::array({inactive.json})));
  EXPECT_EQ(postQryCert(context(), kCn), inactive.fields);
  // No active certificate: the gateway says so with rtnCode 1 and no fields.
  EXPECT_TRUE(postQryLastActiveCert(context(), kCn).empty());
  EXPECT_TRUE(postQryCert(context(), "nobody").empty());

  // With a short session key both calls give empty maps. The qryLastActiveCert count stays at 1,
  // so the second call never reached the gateway.
  context().sessionKey = "short";
  EXPECT_TRUE(postQryCert(context(), kCn).empty());
  EXPECT_TRUE(postQryLastActiveCert(context(), kCn).empty());
  EXPECT_EQ(posts("qryLastActiveCert").size(), 1u);
}

// Apply id 4711 belongs to the inactive serial "32". Reporting it moves the last active
// certificate from "31" to "32".
TEST_F(CertQueryTest, ActivationReportMakesTheCertificateTheLastActiveOne) {
  const SimCert active = simCertFor("A123456789-00", "31", "Y");
  const SimCert fresh = simCertFor("A123456789-00", "32", "N", 4711);
  ASSERT_NO_FATAL_FAILURE(startWithCerts(nlohmann::json::array({active.json, fresh.json})));
  EXPECT_EQ(postQryLastActiveCert(context(), kCn).at("serial"), "31");

  const std::string path = "/home/user/我的 憑證/A123456789-00.pfx";
  std::string message = "stale";
  EXPECT_EQ(postActiveCert(context(), 4711, path, message), 0);
  EXPECT_EQ(message, "");
  EXPECT_EQ(postQryLastActiveCert(context(), kCn).at("serial"), "32");

  ASSERT_EQ(posts("activeCert").size(), 1u);
  const nlohmann::json post = posts("activeCert")[0];
  EXPECT_TRUE(post["violations"].empty()) << post.dump();
  EXPECT_EQ(parameter(post, "certApplyId"), "4711");
  EXPECT_EQ(parameter(post, "certPath"), path);
  // The bytes on the wire are the path's CP950 form ("我的 憑證" is a7da aaba 20 becc c3d2).
  for (const auto& param : post["params"]) {
    if (param["name"] == "certPath") {
      EXPECT_EQ(param["plainHex"],
                "2f686f6d652f757365722f"  // "/home/user/"
                "a7daaaba20beccc3d2"
                "2f413132333435363738392d30302e706678");  // "/A123456789-00.pfx"
    }
  }
}

TEST_F(CertQueryTest, ActivationReportOutcomes) {
  ASSERT_NO_FATAL_FAILURE(startWithCerts(nlohmann::json::array()));
  std::string message;
  // The gateway knows no such application: its answer is not read.
  EXPECT_EQ(postActiveCert(context(), -5, "", message), 0);
  EXPECT_EQ(parameter(posts("activeCert")[0], "certApplyId"), "-5");
  EXPECT_EQ(posts("activeCert")[0]["reply"].get<std::string>().find("<rtnCode>1</rtnCode>") !=
                std::string::npos,
            true);

  // A character the wire code page lacks does not fail the report.
  EXPECT_EQ(postActiveCert(context(), 7, "/home/josé/a.pfx", message), 0);
  // The é has no form in the wire code page and arrives as "?".
  EXPECT_EQ(parameter(posts("activeCert")[1], "certPath"), "/home/jos?/a.pfx");

  context().sessionKey = "";
  // An empty session key fails the report with 54701.
  EXPECT_EQ(postActiveCert(context(), 7, "", message), 54701);
  EXPECT_EQ(message, "<54701>向伺服器端送出查詢請求失敗");
}

TEST_F(CertQueryTest, ActivationReportFailsOnAnyPostFailure) {
  // An HTTP 503 and a reply under another key both give 54701 here, unlike the server query, where
  // those faults give 1.
  for (const char* fault : {R"({"httpStatus": 503})", R"({"wrongKey": true})"}) {
    SCOPED_TRACE(fault);
    ASSERT_NO_FATAL_FAILURE(startLoggedIn(
        nlohmann::json({{"faults", {{"activeCert", nlohmann::json::parse(fault)}}}}).dump()));
    std::string message;
    EXPECT_EQ(postActiveCert(context(), 1, "/x.pfx", message), 54701);
  }
}

}  // namespace
}  // namespace valo::test
