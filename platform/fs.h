// Files and directories addressed by DOS-form paths. Every call maps the path through the host
// layer (path.h); a failure sets the error number (error.h) and returns false.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host {

inline constexpr uint16_t kAttrDirectory = 0x4000;
inline constexpr uint16_t kAttrWritable = 0x0080;

struct FileInfo {
  bool is_directory = false;
  // A plain file (stat_entry: the name itself, not what a link points to). Links, FIFOs,
  // devices and sockets are never taken as files that arrived, lie in an area or are messages.
  bool regular = false;
  bool writable = false;
  int64_t mtime = 0;  // seconds since 1970
  uint64_t size = 0;
};

// One entry of a directory listing: the name folded to lower case, attributes, time and size.
struct DirEntry {
  std::string name;
  uint16_t attributes = 0;  // kAttrDirectory, kAttrWritable
  bool regular = false;     // a plain file itself: no link, FIFO, device, socket or directory
  int64_t mtime = 0;
  uint64_t size = 0;
};

bool stat_path(std::string_view dos, FileInfo& info);
// Like stat_path, but a link is not followed: the information is that of the name itself.
bool stat_entry(std::string_view dos, FileInfo& info);
bool exists(std::string_view dos);
// True when both paths name one existing file or directory (same device and inode), however
// they are spelled.
bool same_file(std::string_view a, std::string_view b);
bool is_directory(std::string_view dos);
bool set_file_time(std::string_view dos, int64_t mtime);
// Free bytes of the file system that holds the path (or the nearest existing directory above).
bool free_space(std::string_view dos, uint64_t& bytes);
// Renames; like DOS it fails (error number 7) when the target exists.
bool rename_path(std::string_view from, std::string_view to);
// Renames over the target when it exists (the target is never gone without being replaced).
bool replace_path(std::string_view from, std::string_view to);
bool remove_file(std::string_view dos);
bool make_directory(std::string_view dos);
bool remove_directory(std::string_view dos);
bool make_writable(std::string_view dos);

// Every entry of a directory but "." and "..", hidden ones included, in the order the file
// system gives them. kNamesAndKinds fills only the name and the directory attribute, which the
// directory itself tells for most entries: no look at each entry (writable, time and size
// stay 0), for listings that only pick names.
enum class Listing { kFull, kNamesAndKinds };
bool list_directory(std::string_view dos, std::vector<DirEntry>& entries,
                    Listing detail = Listing::kFull);

// Whole files.
bool read_file(std::string_view dos, std::string& bytes);
// A text file as DOS text mode reads it: CR LF becomes LF, a Ctrl-Z ends the text.
bool read_text_file(std::string_view dos, std::string& text);
// Writes the whole file under a temporary name in the same directory and renames it over the
// old one only when every byte was written, so a failure leaves the previous file intact.
// With durable set the bytes are on the disk before the new file takes the old one's place;
// without it the rename alone orders them (enough for files that are rewritten often and would
// otherwise wait for the disk every time).
bool write_file_atomic(std::string_view dos, std::string_view bytes, bool durable = true);
// Adds bytes at the end of an existing file that still has the size `expected_size`: the cheap
// way to grow a list whose whole new text would be the old one plus the bytes. A failed write
// cuts the file back to its old size. kAppended, kChanged (the file is not of the expected size
// any more; nothing written) or kAppendFailed (error number set).
enum AppendResult { kAppended, kChanged, kAppendFailed };
AppendResult append_to_file(std::string_view dos, std::string_view bytes, uint64_t expected_size);
// Adds bytes at the end of a plain file, made when missing (a link is not followed). A failed
// write cuts the file back to its old size, so that no reader ever sees a part of the bytes.
bool append_or_create(std::string_view dos, std::string_view bytes);

// DOS text mode on a buffer: CR LF becomes LF and the text ends at the first Ctrl-Z.
std::string from_dos_text(std::string_view raw);
// Text for a DOS text file: LF becomes CR LF (an LF already preceded by CR stays as it is).
std::string to_dos_text(std::string_view text);

// Whether File::create_unnamed may make unnamed files (it may by default); tests turn it off to
// take the way of file systems that have none.
void allow_unnamed_files(bool allowed);

class File;
// Copies size bytes from the current position of one open file to the other in large blocks
// (the kernel's copy where it can); progress is called after each block with the bytes done.
bool copy_contents(File& from, File& to, uint64_t size,
                   const std::function<void(uint64_t done)>& progress);

// Hands the next `size` bytes of an open file to `take` in consecutive pieces, from the file's
// current position; the pieces are small enough to stay in the processor's cache while `take`
// works on them. False (error number set) when the file cannot be read or ends early.
bool read_through(File& from, uint64_t size,
                  const std::function<void(const unsigned char* data, std::size_t length)>& take);

// Hands `size` bytes of an open file from byte `offset` on to `take` in pieces. It reads with
// pread and neither uses nor moves the file's position, so two threads may read two parts of one
// file at the same time. False (error number set) when the file cannot be read or ends early.
bool read_range(File& from, uint64_t offset, uint64_t size,
                const std::function<void(const unsigned char* data, std::size_t length)>& take);

// An open file (RAII). Modes are those of fopen.
class File {
 public:
  File() = default;
  ~File() { close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept
      : fp_(other.fp_),
        unnamed_(other.unnamed_),
        unnamed_dir_(std::move(other.unnamed_dir_)),
        buffer_(std::move(other.buffer_)),
        opened_size_(other.opened_size_) {
    other.fp_ = nullptr;
    other.unnamed_ = false;
    other.opened_size_ = -1;
  }
  File& operator=(File&& other) noexcept;

  bool open(std::string_view dos, const char* mode);
  // Opens a plain file for reading ("rb"): a link is not followed and a FIFO or device does not
  // block the open; anything but a plain file is refused (a link: error number 1, a directory:
  // 22, anything else: 27).
  bool open_regular(std::string_view dos);
  // Creates a new file; fails (error number 7) when it exists.
  bool create_exclusive(std::string_view dos);
  // The same with an exclusive lock (flock) on the file that it holds from before its name
  // appears until it is closed: another program that finds the file unlocked knows that its
  // writer is gone.
  bool create_exclusive_locked(std::string_view dos);
  // Creates a file without a name in the directory of `dos` (which need not exist): nobody sees
  // it, and it vanishes with its writer, until publish_unnamed gives it the name `dos`. False
  // (error number set) also where the file system has no unnamed files; the caller then writes
  // under a name of its own.
  bool create_unnamed(std::string_view dos);
  // Flushes an unnamed file and gives it the name `dos` (its last component, in the directory
  // the file was made in), never replacing a file of that name (error number 7 when it exists).
  // The file stays open and unnamed on failure.
  bool publish_unnamed(std::string_view dos);
  bool is_open() const { return fp_ != nullptr; }
  // Closes; false when buffered data could not be written.
  bool close();

  bool read(void* buffer, std::size_t size);  // exactly size bytes
  std::size_t read_some(void* buffer, std::size_t size);
  bool write(const void* data, std::size_t size);
  bool write(std::string_view s) { return write(s.data(), s.size()); }
  // Writes at byte `offset` without moving the file's position (pending buffered writes go
  // first, read-ahead is dropped): one system call where seek, write and flush take several.
  bool write_at(int64_t offset, const void* data, std::size_t size);
  bool seek(int64_t offset, int whence = SEEK_SET);
  int64_t tell();
  bool size(uint64_t& bytes);
  bool flush();
  std::FILE* get() { return fp_; }

 private:
  // Gives the stream a buffer of our own: the C library would ask the file's block size first.
  void own_buffer();

  std::FILE* fp_ = nullptr;
  bool unnamed_ = false;      // made by create_unnamed and not yet published
  std::string unnamed_dir_;  // the host directory it was made in
  std::unique_ptr<char[]> buffer_;  // the stream's buffer, released after the stream
  // A file opened for reading only: its size as the open found it (size() asks no more).
  int64_t opened_size_ = -1;
};

}  // namespace host
