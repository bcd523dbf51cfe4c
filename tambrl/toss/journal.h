// The toss journal "toss.jnl" in the work directory: what a run has done to a TIC between
// placing its file and deleting the TIC, the temporary files it is about to write, and the new
// TIC bundles not yet announced. A run that is killed (or that cannot write a forward) leaves the
// journal behind, and the next run learns from it how far each TIC got: it finishes the
// forwarding of a placed file instead of refusing its TIC as missing, announces a bundle that was
// packed but not yet attached, and deletes the temporary files the killed run left.
//
// The format is text, one step per line, each line appended with one write (no fsync: a killed
// process loses nothing the kernel has accepted). The letter and the fields are separated by tabs;
// paths are in DOS form, lower case:
//
//   R <TIC path> <new file>                 the TIC's file is about to be repacked into <new file>
//                                           in the inbound (the TIC keeps naming the old one)
//   P <TIC path> <file> <area directory>   the TIC's file is about to be placed (also under the
//                                           part name of <area directory><file>)
//   S <TIC path> <address>                  the file went to that linked system
//   X <TIC path>                            the TIC is done and deleted
//   H <file path> <mode> <area> <TIC text>  a hatched file (placed, listed, recorded) is about to
//                                           be forwarded; S and X follow with the file path
//   T <path>                                a temporary file is about to be written there
//   A <bundle path> <address key, 8 hex>    a new TIC bundle is about to be packed there
//   a <bundle path>                         its file-attach message is written
//
// The TIC text of a hatch has its backslashes, tabs, carriage returns and line feeds written as
// \\, \t, \r and \n. A line that does not read as one of these (the rest of a failed append) is
// ignored. At the end of a run the journal is rewritten with what is still open (TICs whose file
// is repacked or placed but that are still in the inbound, hatched files not yet sent to every
// link, bundles not yet announced), or removed when nothing is.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "platform/fs.h"

namespace toss {

class Journal {
 public:
  struct Placed {
    std::string file;
    std::string directory;         // the area directory, ending with a backslash
    std::set<std::string> served;  // addresses as format_address writes them
  };
  // A hatched file whose forwards are not all made: kept for a later run.
  struct Hatched {
    int mode = 0;  // the transfer mode (local hatch or newfilehatch)
    std::string area;
    std::string text;              // the TIC text the forwards carry
    std::set<std::string> served;  // addresses as format_address writes them
  };

  // Reads the journal of an earlier run and removes the temporary files it names (also the part
  // names of the files it was placing and the temporary lists of their directories). A run
  // that opens the journal twice reads it once.
  void open(core::Context& ctx);
  bool is_open() const { return open_; }
  // Rewrites the journal with what is still open, or removes it.
  void close(core::Context& ctx);

  // The placement the journal holds for the TIC (its path), or null.
  const Placed* placed(std::string_view tic_path) const;
  // The name the TIC's file was repacked to (when a repack of it was begun), or null.
  const std::string* repacked(std::string_view tic_path) const;
  // Hatched files (by path) whose forwards are not all made.
  const std::map<std::string, Hatched, std::less<>>& hatched() const { return hatched_; }
  // Whether the work directory's journal holds a hatched file to be forwarded (read without
  // opening the journal; an entry done since may still count).
  static bool holds_hatched(const core::Context& ctx);
  // The highest TIC counter the journal saw drawn (from its temporary TIC names), or -1.
  long last_tic_counter() const { return last_tic_counter_; }
  // New bundles packed but not yet announced: path and address key.
  const std::map<std::string, uint32_t>& unannounced() const { return bundles_; }

  // The steps. False when the line could not be written (reported); a step that must be on
  // record before it is taken is then not taken.
  bool repacking(core::Context& ctx, std::string_view tic_path, std::string_view new_file);
  bool placing(core::Context& ctx, std::string_view tic_path, std::string_view file,
               std::string_view directory);
  bool hatching(core::Context& ctx, std::string_view file_path, int mode, std::string_view area,
                std::string_view text);
  // served and done take a TIC path or the path of a hatched file.
  bool served(core::Context& ctx, std::string_view tic_path, std::string_view address);
  bool done(core::Context& ctx, std::string_view tic_path);
  bool temporary(core::Context& ctx, std::string_view path);
  bool bundle_packing(core::Context& ctx, std::string_view bundle, uint32_t key);
  bool bundle_announced(core::Context& ctx, std::string_view bundle);

 private:
  bool append(core::Context& ctx, const std::string& line);
  void take(std::string_view line);

  host::File file_;  // open for appending from the first step on
  bool open_ = false;
  bool broken_line_ = false;  // the last append failed: the next one starts on a line of its own
  bool reported_ = false;
  std::string path_;
  std::map<std::string, Placed, std::less<>> placed_;
  std::map<std::string, std::string, std::less<>> repacked_;
  std::map<std::string, Hatched, std::less<>> hatched_;
  std::vector<std::string> temporaries_;
  std::map<std::string, uint32_t> bundles_;
  long last_tic_counter_ = -1;
};

}  // namespace toss
