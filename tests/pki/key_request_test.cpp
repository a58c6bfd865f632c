#include "pki/key_request.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <regex>

#include "core/base64.h"
#include "core/openssl_ptr.h"
#include "pki/key_record.h"
#include "platform/linux/file_key_containers.h"
#include "support/test_certs.h"
#include "support/test_platform.h"
#include "support/test_util.h"

namespace valo {
namespace {

using platform::RegistryRoot;

X509ReqPtr decodeRequest(const std::string& text) {
  const std::vector<uint8_t> der = base64DecodeAll(text);
  const unsigned char* cursor = der.data();
  return X509ReqPtr(d2i_X509_REQ(nullptr, &cursor, static_cast<long>(der.size())));
}

// The checks every request of both generators passes: PKCS#10 version 0, no attributes,
// sha1WithRSAEncryption, a 2048-bit key, a signature that verifies; one subject entry.
// The request's signature AlgorithmIdentifier as encoded: the sha1WithRSAEncryption OID,
// then "05 00" (a NULL parameter) or nothing, right before the signature's BIT STRING.
std::string signatureAlgorithmBytes(const std::string& requestText) {
  const std::vector<uint8_t> der = base64DecodeAll(requestText);
  const std::string bytes(der.begin(), der.end());
  const std::string oid("\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x01\x05", 11);
  const size_t at = bytes.rfind(oid);
  if (at < 2) return "";
  const size_t signature = bytes.find("\x03\x82\x01\x01\x00", at);
  return signature == std::string::npos ? "" : bytes.substr(at - 2, signature - at + 2);
}

const X509_NAME_ENTRY* checkRequest(X509_REQ* request) {
  EXPECT_EQ(X509_REQ_get_version(request), 0);
  EXPECT_EQ(X509_REQ_get_attr_count(request), 0);
  EXPECT_EQ(X509_REQ_get_signature_nid(request), NID_sha1WithRSAEncryption);
  EVP_PKEY* key = X509_REQ_get0_pubkey(request);
  EXPECT_EQ(EVP_PKEY_get_bits(key), 2048);
  EXPECT_EQ(X509_REQ_verify(request, key), 1);
  const X509_NAME* subject = X509_REQ_get_subject_name(request);
  EXPECT_EQ(X509_NAME_entry_count(subject), 1);
  return X509_NAME_get_entry(subject, 0);
}

class KeyRequestTest : public ::testing::Test {
 protected:
  test::TestPlatform platform;
  platform::FileKeyContainers keys{platform.home.valoHome() + "/keys"};
};

TEST_F(KeyRequestTest, ContainerRequestHasACountrySubjectAndARecordThatFindsItsKey) {
  const KeyRequest result =
      createCspKeyRequest(platform.registry, platform.clock, keys, "王小明", 2048);
  ASSERT_EQ(result.code, 0);
  EXPECT_TRUE(result.privateKeyPem.empty());
  EXPECT_EQ(result.request.find_first_of("\r\n-"), std::string::npos);
  X509ReqPtr request = decodeRequest(result.request);
  ASSERT_NE(request, nullptr);
  const X509_NAME_ENTRY* entry = checkRequest(request.get());
  EXPECT_EQ(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)), NID_countryName);
  // The store generator's form: the OID and no parameters, not even a NULL.
  EXPECT_EQ(signatureAlgorithmBytes(result.request),
            std::string("\x30\x0b\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x01\x05", 13));
  const ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
  EXPECT_EQ(ASN1_STRING_type(value), V_ASN1_BMPSTRING);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                        static_cast<size_t>(ASN1_STRING_length(value))),
            std::string("\x73\x8b\x5c\x0f\x66\x0e", 6));  // UTF-16BE of 王小明

  // One record, named by an upper-case UUID, holding the request's public key.
  const std::vector<std::string> records =
      platform.registry.subKeys(RegistryRoot::kCurrentUser, kKeyRecordRoot);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(
      std::regex_match(records[0], std::regex("[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}")));
  const std::string blob = publicKeyBlob(X509_REQ_get0_pubkey(request.get()));
  ASSERT_EQ(blob.size(), 20u + 256u);
  EXPECT_EQ(blob.substr(0, 12), std::string("\x06\x02\x00\x00\x00\xa4\x00\x00RSA1", 12));
  EXPECT_EQ(blob.substr(12, 8), std::string("\x00\x08\x00\x00\x01\x00\x01\x00", 8));
  const std::string key = std::string(kKeyRecordRoot) + "\\" + records[0];
  EXPECT_EQ(platform.registry.queryValue(RegistryRoot::kCurrentUser, key, "PublicKey"),
            platform::RegistryValue::Binary(blob));
  EXPECT_EQ(platform.registry.queryValue(RegistryRoot::kCurrentUser, key, "DateTime")->text.size(),
            19u);

  KeyRecord record;
  ASSERT_EQ(findKeyRecord(platform.registry, blob, record), 0);
  EXPECT_EQ(record.container, records[0]);
  EXPECT_EQ(record.providerName, "Microsoft Enhanced Cryptographic Provider v1.0");
  EXPECT_EQ(record.providerType, 1u);
  EXPECT_EQ(record.keySpec, 1u);
  EXPECT_EQ(record.flags, 0u);
  // The container holds the private key of that public key.
  EvpPkeyPtr privateKey = privateKeyFromPem(keys.read(records[0]).value_or(""));
  ASSERT_NE(privateKey, nullptr);
  EXPECT_EQ(EVP_PKEY_eq(privateKey.get(), X509_REQ_get0_pubkey(request.get())), 1);

  std::string changed = blob;
  changed[100] ^= 1;
  KeyRecord untouched;
  untouched.providerName = "caller's";
  EXPECT_EQ(findKeyRecord(platform.registry, changed, untouched), 1);
  EXPECT_EQ(findKeyRecord(platform.registry, blob.substr(1), untouched), 1);
  EXPECT_EQ(untouched.providerName, "caller's");
}

TEST_F(KeyRequestTest, FindKeyRecordTakesTheFirstMatchAndReportsAMissingKey) {
  KeyRecord record;
  EXPECT_EQ(findKeyRecord(platform.registry, "blob", record), 52901);
  const std::string first = "0F8E1C2A-1111-4222-8333-444455556666";
  const std::string second = "0F8E1C2A-1111-4222-8333-444455557777";
  ASSERT_TRUE(writeKeyRecord(platform.registry, first, "blob", "2024/01/02 03:04:05"));
  ASSERT_TRUE(writeKeyRecord(platform.registry, second, "blob", "2024/01/02 03:04:05"));
  ASSERT_EQ(findKeyRecord(platform.registry, "blob", record), 0);
  EXPECT_EQ(record.container, first);
}

TEST_F(KeyRequestTest, ARecordThatCannotBeWrittenStillGivesTheRequest) {
  // A file where the registry folder should be: every registry write fails.
  test::writeTextFile(platform.home.valoHome() + "/registry", "not a folder");
  const KeyRequest result = createCspKeyRequest(platform.registry, platform.clock, keys, "", 2048);
  EXPECT_EQ(result.code, 0);
  X509ReqPtr request = decodeRequest(result.request);
  ASSERT_NE(request, nullptr);
  const ASN1_STRING* value = X509_NAME_ENTRY_get_data(checkRequest(request.get()));
  EXPECT_EQ(ASN1_STRING_type(value), V_ASN1_BMPSTRING);
  EXPECT_EQ(ASN1_STRING_length(value), 0);
}

TEST_F(KeyRequestTest, LibraryRequestIsOneLineAndTheKeyKeepsItsArmour) {
  const KeyRequest result = createRsaKeyRequest("A123456789-00", 2048);
  ASSERT_EQ(result.code, 0);
  EXPECT_EQ(result.request.find("-----"), std::string::npos);
  EXPECT_EQ(result.request.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(result.privateKeyPem.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
  X509ReqPtr request = decodeRequest(result.request);
  ASSERT_NE(request, nullptr);
  const X509_NAME_ENTRY* entry = checkRequest(request.get());
  EXPECT_EQ(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)), NID_commonName);
  // What OpenSSL writes: a NULL parameter.
  EXPECT_EQ(signatureAlgorithmBytes(result.request),
            std::string("\x30\x0d\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x01\x05\x05\x00", 15));
  const ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value))),
            "A123456789-00");
  EvpPkeyPtr key = privateKeyFromPem(result.privateKeyPem);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(EVP_PKEY_eq(key.get(), X509_REQ_get0_pubkey(request.get())), 1);
}

TEST_F(KeyRequestTest, EmptyCnIsRefusedBeforeAnyKeyIsMade) {
  const KeyRequest result =
      createP8KeyRequest(platform.ui, platform.clock, "", 2048, platform.home.path("keys"));
  EXPECT_EQ(result.code, 52701);
  EXPECT_TRUE(result.request.empty());
  EXPECT_TRUE(result.privateKeyPem.empty());
  EXPECT_FALSE(std::filesystem::exists(platform.home.path("keys")));
}

TEST_F(KeyRequestTest, P8FileIsNamedAfterTheLocalTimeInAFolderMadeForIt) {
  const test::ScopedTimeZone taipei("Asia/Taipei");
  // 2024-01-02 03:04:05.678 UTC is 11:04:05.678 in Taipei.
  platform.clock.setNow(
      std::chrono::system_clock::time_point(std::chrono::milliseconds(1704164645678)));
  const std::string folder = platform.home.path("private/keys");
  const KeyRequest result =
      createP8KeyRequest(platform.ui, platform.clock, "A123456789-00", 2048, folder);
  ASSERT_EQ(result.code, 0);
  const std::string file = folder + "/20240102110405678.p8";
  EXPECT_EQ(test::readTextFile(file), result.privateKeyPem);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(platform.ui.messageTexts().empty());

  // A second key of the same millisecond gets its own file; the first stays.
  const KeyRequest again =
      createP8KeyRequest(platform.ui, platform.clock, "A123456789-00", 2048, folder);
  ASSERT_EQ(again.code, 0);
  EXPECT_EQ(test::readTextFile(file), result.privateKeyPem);
  EXPECT_EQ(test::readTextFile(folder + "/20240102110405678-1.p8"), again.privateKeyPem);

  // A folder that cannot be made: the helper says so, and no request goes out for a key
  // that could not be kept.
  test::writeTextFile(platform.home.path("blocker"), "file");
  const KeyRequest blocked = createP8KeyRequest(platform.ui, platform.clock, "A123456789-00", 2048,
                                                platform.home.path("blocker/keys"));
  EXPECT_EQ(blocked.code, 53301);
  EXPECT_TRUE(blocked.request.empty());
  EXPECT_TRUE(blocked.privateKeyPem.empty());
  EXPECT_EQ(platform.ui.messageTexts(),
            std::vector<std::string>{"開啟資料夾失敗, 請重新指定檔案儲存資料夾"});
}

// A folder whose files cannot even be looked up (a name over the length limit, links in a
// circle) ends the request with the write's code and message, never an exception.
TEST_F(KeyRequestTest, AFolderThatCannotBeSearchedGivesTheWritesCode) {
  std::filesystem::create_symlink("loop", platform.home.path("loop"));
  for (const std::string& folder :
       {platform.home.path(std::string(300, 'n')), platform.home.path("loop/keys")}) {
    const size_t messages = platform.ui.messageTexts().size();
    KeyRequest result;
    ASSERT_NO_THROW(
        result = createP8KeyRequest(platform.ui, platform.clock, "A123456789-00", 2048, folder));
    EXPECT_EQ(result.code, 53301) << folder;
    EXPECT_TRUE(result.request.empty());
    EXPECT_EQ(platform.ui.messageTexts().size(), messages + 1);
  }
}

}  // namespace
}  // namespace valo
