// valo-demo-update: the "next client version" the demo gateway serves when it no longer
// accepts this client. A real, tiny program of this platform, so that the whole
// self-update (download, checks, swap, start) can be shown and tested end to end.
//
//   valo-demo-update --version   prints "1.4"
//   valo-demo-update             says what it is; with VALO_DEMO_UPDATE_MARKER set it also
//                                writes "started with N arguments" into that file
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("1.4");
    return 0;
  }
  if (const char* marker = std::getenv("VALO_DEMO_UPDATE_MARKER")) {
    if (std::FILE* file = std::fopen(marker, "w")) {
      std::fprintf(file, "started with %d arguments\n", argc - 1);
      std::fclose(file);
    }
  }
  std::puts("VALO 1.4 (demo update): the update was installed and started.");
  return 0;
}
