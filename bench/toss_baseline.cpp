// The bare file work of a toss, for comparison with `tambrl toss` on the same work directory:
// read each TIC, CRC its file, rename the file into its area, write an outgoing TIC and two
// message files for each of three recipients, delete the TIC. No checks, lists or records.
//
//   toss_baseline <work dir>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/crc32.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string value(const std::string& text, const std::string& key) {
  std::size_t pos = text.find(key + " ");
  if (pos == std::string::npos) return "";
  std::size_t start = pos + key.size() + 1;
  return text.substr(start, text.find_first_of("\r\n", start) - start);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: toss_baseline <work dir>\n");
    return 2;
  }
  const fs::path work = argv[1];
  std::vector<fs::path> tics;
  for (const auto& e : fs::directory_iterator(work / "inbound")) {
    if (e.path().extension() == ".tic") tics.push_back(e.path());
  }
  unsigned long counter = 0, message = 0, bad = 0;
  for (const fs::path& tic : tics) {
    const std::string text = slurp(tic);
    const std::string file = value(text, "File");
    const std::string area = lower(value(text, "Area"));
    const fs::path source = work / "inbound" / file;
    const std::string data = slurp(source);
    const uint32_t crc = core::crc32_update(data.data(), data.size(), 0xFFFFFFFFu);
    if (std::to_string(crc).empty()) ++bad;
    const fs::path dest = work / "areas" / area / file;
    fs::rename(source, dest);
    for (int r = 0; r < 3; ++r) {
      char name[32];
      std::snprintf(name, sizeof name, "tb%06lx.tic", counter++);
      const fs::path out = work / "outbound" / name;
      spit(out, text);
      for (const fs::path& subject : {out, dest}) {
        std::string msg(190, '\0');
        msg.replace(72, std::min<std::size_t>(71, subject.string().size()), subject.string().substr(0, 71));
        msg += "\x01INTL 2:2400/20 2:2400/10\r\x01" "FLAGS KFS\r";
        msg += '\0';
        spit(work / "netmail" / (std::to_string(++message) + ".msg"), msg);
      }
    }
    fs::remove(tic);
  }
  std::printf("%zu TICs, %lu TICs out, %lu messages\n", tics.size(), counter, message);
  return bad != 0;
}
