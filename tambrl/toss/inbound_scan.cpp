/*
 * Builds the work list of a toss: scan_inbound lists the inbound directories, unpacks the bundles
 * in them, counts the TICs to size the table and then has get_ticnames list each directory again
 * and enter the names. The secure directory comes first in the vector that each pass walks, so its
 * TICs take the lowest slots. Counting and entering are two separate looks at the disk: the count
 * caps what is entered, and a shortfall is reported without failing the scan. A bundle that does
 * not unpack is reported and does not stop the scan either.
 */
#include "tambrl/toss/inbound_scan.h"

#include <string>

#include "core/errors.h"
#include "core/fields.h"
#include "core/wildcard.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "tambrl/toss/archiver.h"

namespace toss {

namespace {

void line_break() { console::out("\n"); }

// One "." for the first and every third TIC (the 1st, 4th, 7th, ...).
void count_dot(unsigned number) {
  if (number % 3 == 1) console::progress(".");
}

unsigned count_tics(const core::DirList& listing, unsigned& shown) {
  unsigned n = 0;
  for (const core::DirEntry& e : listing.entries()) {
    if (!is_tic_file(e)) continue;
    ++n;
    // The number runs on across both directories: with two TICs in the first, those of the second
    // are 3 and 4, and 4 gives the next dot.
    count_dot(++shown);
  }
  return n;
}

constexpr std::size_t kFirstTextBytes = 512;

struct Inbound {
  std::string path;
  core::DirList listing;
};

}  // namespace

namespace {

bool tic_name(const core::DirEntry& entry) {
  if (entry.attributes & host::kAttrDirectory) return false;
  if (entry.name.empty() || entry.name[0] == '.' || entry.name.size() > 12) return false;
  return entry.name.find(".tic") != std::string::npos;
}

bool bundle_name(const core::DirEntry& entry) {
  if (entry.attributes & host::kAttrDirectory) return false;
  // The bundle pattern below also fits ".tic" (t, i, c), so without this test each TIC would be
  // handed to the archiver as a bundle.
  if (entry.name.find(".tic") != std::string::npos) return false;
  return core::wildcard_match("*.[a-z][0-9i]c", entry.name) == core::kWildcardMatch ||
         core::wildcard_match("*.fi[0-9A-F]", entry.name) == core::kWildcardMatch;
}

// A link, FIFO or device named like a TIC or a bundle is never read, unpacked or moved: it stays
// where it is, and each run says so.
void report_not_regular(core::Context& ctx, const core::DirList& listing,
                        std::string_view directory) {
  for (const core::DirEntry& e : listing.entries()) {
    // Goes by the name tests alone, since is_tic_file and is_tic_bundle would already have left
    // out what is to be reported here. Directories are ruled out by the name tests themselves.
    if (e.regular || !(tic_name(e) || bundle_name(e))) continue;
    const std::string path = std::string(directory) + e.name;
    core::report_error(ctx, core::kNotRegular, path.c_str());
  }
}

}  // namespace

bool is_tic_file(const core::DirEntry& entry) { return entry.regular && tic_name(entry); }

bool is_tic_bundle(const core::DirEntry& entry) { return entry.regular && bundle_name(entry); }

// Walks the listing made beforehand, so a bundle that comes out of another bundle is not unpacked
// in this pass. The result is true even when the unpacking failed, because the archiver may have
// written some files by then and the caller must list again.
bool unpack_bundles(core::Context& ctx, core::DirList& listing, std::string_view directory) {
  bool any = false;
  for (const core::DirEntry& e : listing.entries()) {
    if (!is_tic_bundle(e)) continue;
    if (!any) line_break();
    any = true;
    const std::string bundle = std::string(directory) + e.name;
    int result = run_archiver(ctx, bundle, directory, "", "", true, false);
    // After either failure the bundle is not deleted here, and the loop goes on with the next one.
    if (result == kArchiverNoPacker) {
      core::report_error(ctx, "Kann \"%s\" nicht bearbeiten! Unbekannter Packer."_cp,
                         bundle.c_str());
    } else if (result != kArchiverOk) {
      core::ErrorInfo err = core::current_error();
      core::report_error(ctx, "Kann \"%s\" nicht auspacken! Fehler Nr.%i: %s."_cp, bundle.c_str(),
                         err.number, err.text);
    } else if (!host::remove_file(bundle)) {
      core::report_path_error(ctx, core::kCannotDelete, bundle);
    }
  }
  return any;
}

int get_ticnames(core::Context& ctx, TicTable& table, std::string_view directory, unsigned& entered,
                 unsigned limit) {
  core::DirList listing;
  // Vanished since it was counted: nothing to enter.
  if (!listing.open(directory, host::Listing::kNamesAndKinds)) return 0;
  for (const core::DirEntry& e : listing.entries()) {
    // TICs that arrived after the count have no slot in the table, so they are left out.
    if (entered >= limit) break;
    if (!is_tic_file(e)) continue;
    TicRecord record;
    core::set_field(record.tic_name, e.name);
    record.inbound_dir = std::string(directory);
    // The names-only listing tells no size; the text gets its memory when the TIC is read.
    try {
      record.text.reserve(kFirstTextBytes);
    } catch (const std::bad_alloc&) {
      line_break();
      core::report_error(ctx, core::kOutOfMemory, "get_ticnames(): malloc()");
      return 1;
    }
    if (table.put_ticdata(entered, std::move(record)) != 0) {
      line_break();
      core::ErrorInfo err = core::current_error();
      core::report_error(ctx, core::kPathError, "get_ticnames()", "put_ticdata()", err.number,
                         err.text);
      return 1;
    }
    // Both the next free slot and the running total, shared by the calls for the two directories:
    // after two secure TICs the next call starts at slot 2.
    ++entered;
    count_dot(entered);
  }
  return 0;
}

unsigned scan_inbound(core::Context& ctx, TicTable& table) {
  std::vector<Inbound> inbounds;
  const std::string_view secure = core::field_text(ctx.config.secured_inbound_path);
  if (!secure.empty()) inbounds.push_back(Inbound{std::string(secure), {}});
  inbounds.push_back(Inbound{std::string(core::field_text(ctx.config.inbound_path)), {}});

  // Both directories are listed before the first bundle is touched, so one that cannot be opened
  // ends the scan with nothing unpacked or deleted.
  for (Inbound& in : inbounds) {
    if (!in.listing.open(in.path, host::Listing::kNamesAndKinds)) {
      line_break();
      core::report_path_error(ctx, core::kCannotOpen, in.path);
      return 0;
    }
  }
  for (Inbound& in : inbounds) {
    if (!unpack_bundles(ctx, in.listing, in.path)) continue;
    // List again, so that the unpacked TICs are seen.
    if (!in.listing.open(in.path, host::Listing::kNamesAndKinds)) {
      line_break();
      core::report_path_error(ctx, core::kCannotOpen, in.path);
      return 0;
    }
  }
  // Comes after the second listing, so that odd entries which came out of a bundle are reported
  // too.
  for (const Inbound& in : inbounds) report_not_regular(ctx, in.listing, in.path);
  unsigned shown = 0;
  unsigned count = 0;
  for (const Inbound& in : inbounds) count += count_tics(in.listing, shown);
  if (count == 0) {
    line_break();
    return 0;
  }
  if (!table.allocate(count)) {
    line_break();
    core::report_error(ctx, core::kOutOfMemory, "scan_inbound(): get_tic_memory()");
    return 0;
  }
  unsigned entered = 0;
  for (const Inbound& in : inbounds) {
    if (get_ticnames(ctx, table, in.path, entered, count) != 0) return 0;
  }
  line_break();
  // With 5 counted and 3 entered the message says 2, and the caller still gets the 3 to work on.
  if (entered < count) {
    core::report_error(ctx, "scan_inbound(): Jemand hat ein %u paar TICs geklaut!",
                       count - entered);
  }
  return entered;
}

}  // namespace toss
