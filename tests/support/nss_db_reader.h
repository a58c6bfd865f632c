#ifndef VALO_TESTS_SUPPORT_NSS_DB_READER_H_
#define VALO_TESTS_SUPPORT_NSS_DB_READER_H_

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace valo::test {

// A browser's NSS certificate database read back with NSS's own certutil, as a person
// would check it.

// The standard output of a /bin/sh command (its errors dropped).
std::string commandOutput(const std::string& command);

// `text` in single quotes for the shell.
std::string shellQuoted(const std::string& text);

// The nicknames `certutil -L` lists in `folder`, with their trust attributes ("u,u,u").
std::vector<std::pair<std::string, std::string>> nssListed(const std::string& folder);

// Every certificate of the database (DER), whatever its nickname.
std::set<std::string> nssCertificates(const std::string& folder);

// What `certutil -K` says about the database's keys (with the primary password of
// `passwordFile` when given).
std::string nssKeys(const std::string& folder, const std::string& passwordFile = "");

// The number of private keys `certutil -K` lists.
int nssKeyCount(const std::string& folder);

// Makes an empty database in `folder` (created), with `password` as its primary password
// when it is not empty; false when certutil fails.
bool makeNssDatabase(const std::string& folder, const std::string& password = "");

}  // namespace valo::test

#endif  // VALO_TESTS_SUPPORT_NSS_DB_READER_H_
