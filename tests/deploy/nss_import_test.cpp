// The browsers' certificate databases: real NSS databases in a temporary home, written by
// the import and read back with NSS's own certutil.
#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <filesystem>
#include <set>

#include "core/openssl_ptr.h"
#include "deploy/browser_databases.h"
#include "deploy/browser_db_import.h"
#include "deploy/browser_identity.h"
#include "deploy/nss_database.h"
#include "support/nss_db_reader.h"
#include "support/test_certs.h"
#include "support/test_platform.h"
#include "support/test_util.h"

namespace valo::test {
namespace {

// Short local names for the support helpers; each passes its arguments straight through.
std::string quoted(const std::string& text) { return shellQuoted(text); }
std::set<std::string> certsIn(const std::string& folder) { return nssCertificates(folder); }
// An empty password file suits databases without a primary password. The password test passes a
// file that holds the right one.
std::string keysOf(const std::string& folder, const std::string& passwordFile = "") {
  return nssKeys(folder, passwordFile);
}

std::string der(X509* cert) { return certificateDer(cert); }

// A certificate of `cn` with key `keyIndex` under the chain's intermediate.
std::string userCert(const TestChain& chain, const std::string& cn, int keyIndex,
                     const std::string& serial) {
  // Builds the certificate through makeCert and returns it as DER bytes, the form the import and
  // certsIn compare.
  CertOptions options;
  options.subject = {{"C", "TW"}, {"CN", cn}};
  // The issuer name is copied entry by entry from the intermediate's subject, as short name and
  // raw bytes, so the new certificate names the intermediate as its issuer.
  X509_NAME* issuer = X509_get_subject_name(chain.intermediate.get());
  for (int i = 0; i < X509_NAME_entry_count(issuer); ++i) {
    X509_NAME_ENTRY* entry = X509_NAME_get_entry(issuer, i);
    const char* key = OBJ_nid2sn(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)));
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
    // ASN1_STRING data is read with its explicit length rather than as a NUL-terminated string.
    options.issuer.emplace_back(
        key, std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                         ASN1_STRING_length(value)));
  }
  // Key index and hex serial tell certificates of one CN apart: first_ uses key 2 and serial 0A,
  // the hand-made one key 3 and serial 0C, and the renewal key 0 and serial 0B.
  options.subjectKey = testKey(keyIndex);
  options.issuerKey = testKey(1);
  options.serialHex = serial;
  return der(makeCert(options).get());
}

class NssImportTest : public ::testing::Test {
 protected:
  // The key index must be the one the certificate was made with: 2 for first_, 0 for a renewal.
  // The root and the intermediate are both offered, and the identity keeps only the intermediate
  // (see the first test).
  NssIdentity identityOf(const std::string& certDer, int keyIndex) {
    return browserIdentity(testKey(keyIndex), certDer,
                           {der(chain_.root.get()), der(chain_.intermediate.get())}, kCn);
  }
  // EXPECT rather than ASSERT lets the test go on and name the folder that failed. An empty
  // password makes a database without a primary password.
  std::string makeDatabase(const std::string& relative, const std::string& password = "") {
    const std::string folder = platform_.home.path(relative);
    EXPECT_TRUE(makeNssDatabase(folder, password)) << folder;
    return folder;
  }

  // kCn is the chain's name, the user certificate's CN and the identity's name at once.
  static constexpr char kCn[] = "A123456789-00-00";
  TestPlatform platform_;
  // Members initialise in declaration order, so chain_ exists before first_ reads it.
  TestChain chain_ = makeChain(kCn);
  std::string first_ = userCert(chain_, kCn, 2, "0A");
};

TEST_F(NssImportTest, AFreshDatabaseGetsTheCertificateItsKeyAndTheIntermediateOnly) {
  // The folder does not exist yet. With true as the second argument the import makes the database
  // itself, while the next test shows that false makes nothing.
  const std::string folder = platform_.home.home() + "/.pki/nssdb";
  const NssIdentity identity = identityOf(first_, 2);
  // The root is dropped from the chain; only the intermediate is left to import.
  ASSERT_EQ(identity.intermediateDers, std::vector<std::string>{der(chain_.intermediate.get())});
  EXPECT_EQ(identity.nickname, std::string(kCn) + " (VALO)");

  // No fingerprints to remove and no password callback, since the new database has no primary
  // password.
  const NssImportOutcome outcome = importIntoNssDatabase(folder, true, identity, {}, nullptr);
  ASSERT_EQ(outcome.status, NssImportStatus::kImported) << outcome.detail;
  EXPECT_TRUE(fileExists(folder + "/cert9.db"));
  EXPECT_TRUE(fileExists(folder + "/key4.db"));

  // The user's certificate carries the user attributes, the CA certificate no trust, and
  // the root is not there.
  const auto rows = nssListed(folder);
  // The user certificate's trust is "u,u,u" and the intermediate's ",,", the empty trust flags.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {identity.nickname, "u,u,u"}, {commonNameOf(chain_.intermediate.get()), ",,"}};
  EXPECT_EQ(std::set(rows.begin(), rows.end()), std::set(expected.begin(), expected.end()));
  EXPECT_EQ(certsIn(folder), (std::set<std::string>{first_, der(chain_.intermediate.get())}));
  // The private key is listed under the identity's nickname, so it was stored with the
  // certificate.
  EXPECT_NE(keysOf(folder).find(identity.nickname), std::string::npos) << keysOf(folder);

  // Again: nothing new.
  const NssImportOutcome again = importIntoNssDatabase(folder, true, identity, {}, nullptr);
  // A second import of the same identity reports kAlreadyThere and still leaves exactly two
  // certificates.
  EXPECT_EQ(again.status, NssImportStatus::kAlreadyThere) << again.detail;
  EXPECT_EQ(certsIn(folder).size(), 2u);
}

TEST_F(NssImportTest, AMissingDatabaseIsMadeOnlyWhereTheBrowserWouldMakeIt) {
  // A path under the temporary home whose parents do not exist either.
  const std::string folder = platform_.home.path("home/nowhere/profile");
  const NssImportOutcome outcome =
      importIntoNssDatabase(folder, false, identityOf(first_, 2), {}, nullptr);
  // With false, a missing database is kUnusable and not even the folder is made.
  EXPECT_EQ(outcome.status, NssImportStatus::kUnusable);
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(NssImportTest, ARenewalReplacesOnlyWhatThisProgramPutThere) {
  // Made beforehand without a primary password, so the hand-made certificate can be added by
  // certutil.
  const std::string folder = makeDatabase("home/.pki/nssdb");
  // The user imported a certificate of the same name by hand earlier.
  const std::string handMade = userCert(chain_, kCn, 3, "0C");
  const std::string handPem = platform_.home.path("hand.pem");
  {
    X509Ptr cert = certificateFromDer(handMade);
    BioPtr bio(BIO_new_file(handPem.c_str(), "w"));
    ASSERT_TRUE(bio && PEM_write_bio_X509(bio.get(), cert.get()) == 1);
  }
  // certutil adds the hand-made certificate under the nickname "hand" with empty trust. The sql:
  // prefix selects the SQLite database format, and output is discarded so only the exit status
  // counts.
  ASSERT_EQ(std::system(("certutil -A -d " + quoted("sql:" + folder) + " -n hand -t ,, -i " +
                         quoted(handPem) + " >/dev/null 2>&1")
                            .c_str()),
            0);

  ASSERT_EQ(importIntoNssDatabase(folder, true, identityOf(first_, 2), {}, nullptr).status,
            NssImportStatus::kImported);
  const std::string renewed = userCert(chain_, kCn, 0, "0B");
  // The removal list holds first_'s fingerprint and a string matching no certificate, the
  // hand-made fingerprint with a suffix. Only first_ goes, and the hand-made certificate stays
  // although it shares the CN.
  const NssImportOutcome outcome = importIntoNssDatabase(
      folder, true, identityOf(renewed, 0),
      {certFingerprint(first_), certFingerprint(handMade) + "-not-this"}, nullptr);
  ASSERT_EQ(outcome.status, NssImportStatus::kImported) << outcome.detail;
  EXPECT_EQ(outcome.removed, std::vector<std::string>{certFingerprint(first_)});
  EXPECT_EQ(certsIn(folder),
            (std::set<std::string>{renewed, handMade, der(chain_.intermediate.get())}));
  // One key is left: the renewed certificate's (the hand-made one came without its key).
  const std::string keys = keysOf(folder);
  // certutil lists keys with their index in angle brackets. Index 0 present and index 1 absent
  // means exactly one key is left.
  EXPECT_NE(keys.find("< 0>"), std::string::npos) << keys;
  EXPECT_EQ(keys.find("< 1>"), std::string::npos) << keys;
}

TEST_F(NssImportTest, APrimaryPasswordIsAskedForAndAWrongOneChangesNothing) {
  // A database protected by a primary password, so every import must ask for it through the
  // callback.
  const std::string folder = makeDatabase("home/.pki/nssdb", "primary pw 1");
  const NssIdentity identity = identityOf(first_, 2);
  // Counts the callback's calls across all three imports.
  int asked = 0;
  const struct {
    std::optional<std::string> answer;
    NssImportStatus status;
  } cases[] = {{"wrong", NssImportStatus::kWrongPassword},
               {std::nullopt, NssImportStatus::kNoPassword},
               {"primary pw 1", NssImportStatus::kImported}};
  // The cases run in order against the same database. A wrong answer and no answer both leave it
  // without certificates, and only the right one imports.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.value_or("<none>"));
    const NssImportOutcome outcome = importIntoNssDatabase(folder, true, identity, {}, [&] {
      ++asked;
      return c.answer;
    });
    EXPECT_EQ(outcome.status, c.status) << outcome.detail;
    EXPECT_EQ(certsIn(folder).empty(), c.status != NssImportStatus::kImported);
  }
  // The callback is asked once per import: three imports, three calls.
  EXPECT_EQ(asked, 3);
  const std::string passwordFile = platform_.home.path("right-pw");
  // The password file holds the password followed by a newline.
  writeTextFile(passwordFile, "primary pw 1\n");
  EXPECT_NE(keysOf(folder, passwordFile).find(identity.nickname), std::string::npos);
}

TEST_F(NssImportTest, FirefoxProfilesComeFromProfilesIni) {
  const std::string home = platform_.home.home();
  const std::string absolute = platform_.home.path("elsewhere/abs.profile");
  std::filesystem::create_directories(home + "/.mozilla/firefox");
  std::filesystem::create_directories(home + "/.var/app/org.mozilla.firefox/.mozilla/firefox");
  // Sections stand out of numeric order (Profile1 before Profile0). One profile has an absolute
  // path and one has no database. The expected list follows the sections' order in the file, not
  // their numbers.
  writeTextFile(home + "/.mozilla/firefox/profiles.ini",
                "[Install4F96D1932A9F858E]\nDefault=rel.default\n\n"
                "[Profile1]\nName=default\nIsRelative=1\nPath=rel.default\nDefault=1\n\n"
                "[Profile0]\nName=abs\nIsRelative=0\nPath=" +
                    absolute +
                    "\n\n"
                    "[Profile2]\nName=new\nIsRelative=1\nPath=Profiles/never.started\n\n"
                    "[General]\nStartWithLastProfile=1\nVersion=2\n");
  makeDatabase("home/.mozilla/firefox/rel.default");
  makeDatabase("elsewhere/abs.profile");
  // The never-started profile has a folder but no database, so it is found with started false.
  std::filesystem::create_directories(home + "/.mozilla/firefox/Profiles/never.started");
  // A second profiles.ini, under the .var/app location, holding only a Path key. Its profile is
  // found relative to that folder.
  writeTextFile(home + "/.var/app/org.mozilla.firefox/.mozilla/firefox/profiles.ini",
                "[Profile0]\nPath=flat.default\n");
  makeDatabase("home/.var/app/org.mozilla.firefox/.mozilla/firefox/flat.default");

  const std::vector<BrowserDatabase> databases = firefoxDatabases(home);
  std::vector<std::pair<std::string, bool>> found;
  for (const BrowserDatabase& database : databases) {
    found.emplace_back(database.folder, database.started);
  }
  const std::vector<std::pair<std::string, bool>> expected = {
      {home + "/.mozilla/firefox/rel.default", true},
      {absolute, true},
      {home + "/.mozilla/firefox/Profiles/never.started", false},
      {home + "/.var/app/org.mozilla.firefox/.mozilla/firefox/flat.default", true}};
  EXPECT_EQ(found, expected);
  EXPECT_TRUE(hasBrowserDatabase(home));

  // Through the deployment's import: each started profile gets it, the other is reported.
  Context context(platform_.services(), GatewayEndpoint{});
  // An empty switch value leaves the import on (see the last test).
  context.config.set("depCert.browserDb", "");
  const std::vector<BrowserDbResult> results =
      importIntoBrowserDatabases(context, {"FireFox"}, identityOf(first_, 2));
  ASSERT_EQ(results.size(), 4u);
  for (const BrowserDbResult& result : results) {
    SCOPED_TRACE(result.database.folder);
    if (result.database.started) {
      EXPECT_EQ(result.outcome.status, NssImportStatus::kImported);
      EXPECT_EQ(certsIn(result.database.folder).count(first_), 1u);
    } else {
      // The unstarted profile gets a skip line in its result, and no database is made in it.
      EXPECT_NE(browserDbResultLine(result).find("略過: 設定檔尚未啟動過"), std::string::npos);
      EXPECT_FALSE(fileExists(result.database.folder + "/cert9.db"));
    }
  }
}

TEST_F(NssImportTest, ADamagedOrPasswordProtectedDatabaseDoesNotStopTheOthers) {
  const std::string home = platform_.home.home();
  // Chromium's database is damaged; Firefox has a good profile and a protected one.
  makeDatabase("home/.pki/nssdb");
  // Filling both database files with filler bytes leaves a database NSS cannot open.
  writeTextFile(home + "/.pki/nssdb/cert9.db", std::string(4096, 'x'));
  writeTextFile(home + "/.pki/nssdb/key4.db", std::string(4096, 'y'));
  std::filesystem::create_directories(home + "/.mozilla/firefox");
  writeTextFile(home + "/.mozilla/firefox/profiles.ini",
                "[Profile0]\nPath=good\n\n[Profile1]\nPath=locked\n");
  makeDatabase("home/.mozilla/firefox/good");
  makeDatabase("home/.mozilla/firefox/locked", "right one");
  // One queued answer, a wrong password, is for the protected profile. The good profile needs
  // none.
  platform_.ui.queueDialogAnswer({std::nullopt, {{"nssPassword", "not it"}}});

  Context context(platform_.services(), GatewayEndpoint{});
  context.config.set("depCert.browserDb", "");
  const std::vector<BrowserDbResult> results =
      importIntoBrowserDatabases(context, {"Chrome", "FireFox"}, identityOf(first_, 2));
  // Results follow the browsers' order and, within Firefox, the profiles' order: the Chromium
  // database, then good, then locked.
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].outcome.status, NssImportStatus::kUnusable) << results[0].outcome.detail;
  EXPECT_EQ(results[1].outcome.status, NssImportStatus::kImported);
  EXPECT_EQ(results[2].outcome.status, NssImportStatus::kWrongPassword);
  EXPECT_EQ(certsIn(home + "/.mozilla/firefox/good").count(first_), 1u);
  // The damaged database is left byte for byte as it was.
  EXPECT_EQ(readTextFile(home + "/.pki/nssdb/cert9.db"), std::string(4096, 'x'));
  // Exactly one password dialog was shown: only the protected profile asked.
  ASSERT_EQ(platform_.ui.dialogCalls().size(), 1u);
  EXPECT_EQ(platform_.ui.dialogCalls()[0].title, NssPasswordDialog::kTitle);

  // The summary carries one line per outcome: the unusable database, the import and the wrong
  // password.
  const std::string summary = deploymentSummary({}, true, results);
  EXPECT_NE(summary.find("略過: 資料庫無法開啟"), std::string::npos) << summary;
  EXPECT_NE(summary.find("已匯入憑證與私密金鑰"), std::string::npos) << summary;
  EXPECT_NE(summary.find("略過: 主密碼錯誤"), std::string::npos) << summary;
}

TEST_F(NssImportTest, TheRecordMakesTheNextDeploymentReplaceTheEarlierCertificate) {
  Context context(platform_.services(), GatewayEndpoint{});
  context.config.set("depCert.browserDb", "");
  const std::string folder = platform_.home.home() + "/.pki/nssdb";
  // The first import passes no removal list. The deployment itself records what it put in the
  // database.
  ASSERT_EQ(
      importIntoBrowserDatabases(context, {"Chrome"}, identityOf(first_, 2))[0].outcome.status,
      NssImportStatus::kImported);
  const std::string renewed = userCert(chain_, kCn, 0, "0B");
  const std::vector<BrowserDbResult> results =
      importIntoBrowserDatabases(context, {"Chrome 64"}, identityOf(renewed, 0));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].outcome.removed.size(), 1u);
  EXPECT_NE(browserDbResultLine(results[0]).find("已移除先前的憑證 1 張"), std::string::npos);
  // Only the renewed certificate and the intermediate remain; first_ is gone.
  EXPECT_EQ(certsIn(folder), (std::set<std::string>{renewed, der(chain_.intermediate.get())}));
}

TEST_F(NssImportTest, TheSwitchTurnsTheImportOff) {
  Context context(platform_.services(), GatewayEndpoint{});
  context.config.set("depCert.browserDb", "");
  // Empty means on, "N" means off.
  EXPECT_TRUE(isBrowserDbImportOn(context));
  context.config.set("depCert.browserDb", "N");
  EXPECT_FALSE(isBrowserDbImportOn(context));
  context.config.set("depCert.browserDb", "Y");
  // The configuration says "Y", but "N" in the current user's registry value turns the import off.
  platform_.registry.setValue(platform::RegistryRoot::kCurrentUser, "Software\\NOSK\\VALO",
                              "BrowserDb", platform::RegistryValue::String("N"));
  EXPECT_FALSE(isBrowserDbImportOn(context));
}

}  // namespace
}  // namespace valo::test
