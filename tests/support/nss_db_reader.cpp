/*
 * Reads an NSS database back by running certutil through the shell and parsing its text output.
 * Every command runs through commandOutput, with paths and nicknames wrapped by shellQuoted.
 * nssCertificates builds on nssListed and nssKeyCount builds on nssKeys, while makeNssDatabase
 * creates a database for them to read.
 */
#include "support/nss_db_reader.h"

#include <openssl/pem.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "core/openssl_ptr.h"
#include "support/test_util.h"

namespace valo::test {

std::string commandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  // A failed popen gives empty text, as a silent command would, so callers find no rows.
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t read;
  while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, read);
  pclose(pipe);
  return output;
}

std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  // A quote closes the quoted run, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::vector<std::pair<std::string, std::string>> nssListed(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> rows;
  std::istringstream lines(commandOutput("certutil -L -d " + shellQuoted("sql:" + folder)));
  std::string line;
  while (std::getline(lines, line)) {
    // "<nickname><spaces><trust>": the trust is the last word and holds two commas.
    const size_t end = line.find_last_not_of(' ');
    if (end == std::string::npos) continue;
    // For "My Cert    u,u,u" the last word u,u,u is the trust and the nickname ends at t, keeping
    // its inner space; a header line fails the two-comma test.
    const size_t gap = line.rfind(' ', end);
    if (gap == std::string::npos) continue;
    const std::string trust = line.substr(gap + 1, end - gap);
    if (std::count(trust.begin(), trust.end(), ',') != 2) continue;
    const size_t nameEnd = line.find_last_not_of(' ', gap);
    if (nameEnd == std::string::npos) continue;
    rows.emplace_back(line.substr(0, nameEnd + 1), trust);
  }
  return rows;
}

std::set<std::string> nssCertificates(const std::string& folder) {
  std::set<std::string> ders;
  std::set<std::string> nicknames;
  // Nicknames are deduplicated so certutil runs once per name, and the DER set drops a certificate
  // seen under several names.
  for (const auto& row : nssListed(folder)) nicknames.insert(row.first);
  for (const std::string& nickname : nicknames) {
    const std::string pem = commandOutput("certutil -L -a -d " + shellQuoted("sql:" + folder) +
                                          " -n " + shellQuoted(nickname));
    BioPtr bio = memoryBioOver(pem);
    while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
      X509Ptr owned(cert);
      ders.insert(certificateDer(cert));
    }
  }
  return ders;
}

std::string nssKeys(const std::string& folder, const std::string& passwordFile) {
  return commandOutput("certutil -K -d " + shellQuoted("sql:" + folder) +
                       (passwordFile.empty() ? "" : " -f " + shellQuoted(passwordFile)));
}

int nssKeyCount(const std::string& folder) {
  const std::string keys = nssKeys(folder);
  int count = 0;
  // Counts lines that start with "<", one per listed key; the first line has no newline before it,
  // so it is checked separately after the loop.
  for (size_t at = keys.find("\n<"); at != std::string::npos; at = keys.find("\n<", at + 1)) {
    ++count;
  }
  if (keys.rfind("<", 0) == 0) ++count;
  return count;
}

bool makeNssDatabase(const std::string& folder, const std::string& password) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::string passwordFile = folder + ".password";
  // The password reaches certutil through a -f file that sits beside the folder, not inside it,
  // and is removed once certutil has run.
  writeTextFile(passwordFile, password + "\n");
  const std::string command =
      "certutil -N -d " + shellQuoted("sql:" + folder) +
      (password.empty() ? " --empty-password" : " -f " + shellQuoted(passwordFile)) +
      " >/dev/null 2>&1";
  const bool made = std::system(command.c_str()) == 0;
  std::filesystem::remove(passwordFile, error);
  return made;
}

}  // namespace valo::test
