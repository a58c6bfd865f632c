// A PFX file, any bytes, with the password given in the input (the part after the
// separator): checkPfxFile and readPfxInfo never fail on it, and agree on whether the
// password opens it.
#include <fstream>
#include <string>

#include "core/openssl_ptr.h"
#include "fuzz_support.h"
#include "pki/pfx_file.h"
#include "platform/pkcs12.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using valo::fuzz::check;
  const std::vector<std::string> parts = valo::fuzz::splitParts(data, size, 2);
  const std::string& der = parts[0];
  const std::string& password = parts[1];

  const std::string path = valo::fuzz::scratchFolder() + "/input.pfx";
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(der.data(), static_cast<std::streamsize>(der.size()));
  }
  const int checked = valo::checkPfxFile(path, password);

  valo::Pkcs12Ptr pfx = valo::platform::decodePkcs12(der);
  if (!pfx) {
    check(checked != 0, "a file that does not decode passed the check");
    return 0;
  }
  valo::ParamMap info;
  const int read = valo::readPfxInfo(pfx.get(), password, info);
  if (checked == 0) check(read == 0, "a file that passed the check cannot be read");
  return 0;
}
