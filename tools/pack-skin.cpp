// Packs a skin folder into a packed skin container with the skin engine's own packer:
//   pack-skin FOLDER OUTPUT
// Run by the build under Wine; Unix paths are taken through Wine's drive for the root.
#include <cstdio>
#include <exception>
#include <string>

#include "skin/engine/skin_packer.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

namespace {

// A Unix path of the command line as a name the skin engine's calls reach. Taken from the wide
// command line: the arguments main is handed are in the code page, with "?" for every letter of
// a checkout's folder it lacks (a tree cloned under a Cyrillic or Japanese folder).
std::string PlatformPath(const WCHAR* argument) {
  std::u16string path(reinterpret_cast<const char16_t*>(argument));
  if (!path.empty() && path[0] == u'/') path = u"Z:" + path;
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  return vcl::AnsiFileName(path);
}

}  // namespace

int main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 3) {
    if (argv) LocalFree(argv);
    std::fprintf(stderr, "usage: pack-skin FOLDER OUTPUT\n");
    return 2;
  }
  try {
    vcl::TMemoryStream packed;
    skin::PackSkinFolder(PlatformPath(argv[1]), &packed);
    packed.SaveToFile(PlatformPath(argv[2]));
    LocalFree(argv);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pack-skin: %s\n", e.what());
    LocalFree(argv);
    return 1;
  }
}
