// The netmail message store: numbering, writing with splitting and publishing, reading,
// deleting and attribute changes of "<number>.msg" files.
#include "tambrl/netmail/netmail_store.h"

#include <sys/file.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/fields.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/text.h"

namespace netmail {

namespace {

constexpr int kErrorExists = 7;  // the error number of a name that is already taken

// While a message is written it lives under this name; it does not contain ".msg", so neither
// the mailer nor our own readers take it for a message.
std::string reservation_path(std::string_view directory, int32_t number) {
  return text::sformat("%.*s%ld.tmp", static_cast<int>(directory.size()), directory.data(),
                       static_cast<long>(number));
}

std::string reservation_name(int32_t number) {
  return text::sformat("%ld.tmp", static_cast<long>(number));
}

std::string message_name(int32_t number) {
  return text::sformat("%ld.msg", static_cast<long>(number));
}

// The leading decimal digits of a name (none: 0); -1 for a number above kMaxNumber, which no
// 8.3 name holds and which therefore does not count.
int32_t leading_number(std::string_view name) {
  uint64_t value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') break;
    value = value * 10u + static_cast<uint64_t>(c - '0');
    if (value > static_cast<uint64_t>(kMaxNumber)) return -1;
  }
  return static_cast<int32_t>(value);
}

// What one run knows of the numbers in a netmail directory: every number with the names (file
// names without the directory) that carry it. Filled by one listing; kept up to date by our own
// creations and deletions, and checked against the disk at its top before each use, so that it
// follows what other programs add right above it or remove.
struct NumberCache {
  std::map<int32_t, std::vector<std::string>> known;
  int32_t published_last = 0;  // the number of the message this run published last
  std::set<int32_t> held;      // numbers of unnamed messages this run is writing

  void add(int32_t number, std::string name) {
    auto& names = known[number];
    for (const auto& n : names) {
      if (n == name) return;
    }
    names.push_back(std::move(name));
  }
  void remove(int32_t number, std::string_view name) {
    auto it = known.find(number);
    if (it == known.end()) return;
    std::erase(it->second, name);
    if (it->second.empty()) known.erase(it);
  }
};

// Per run and per directory (keyed by its lower-case text).
std::map<std::string, NumberCache>& number_caches() {
  static std::map<std::string, NumberCache> caches;
  return caches;
}

NumberCache* find_cache(std::string_view directory) {
  auto& caches = number_caches();
  auto it = caches.find(text::to_lower(directory));
  return it == caches.end() ? nullptr : &it->second;
}

void note_name(std::string_view directory, int32_t number, std::string name) {
  if (NumberCache* cache = find_cache(directory)) cache->add(number, std::move(name));
}

// An unnamed message holds its number in this run only: no name of it is on disk yet.
void hold_number(std::string_view directory, int32_t number, bool hold) {
  NumberCache* cache = find_cache(directory);
  if (!cache) return;
  if (hold) {
    cache->add(number, reservation_name(number));
    cache->held.insert(number);
  } else {
    cache->remove(number, reservation_name(number));
    cache->held.erase(number);
  }
}

void note_published(std::string_view directory, int32_t number) {
  if (NumberCache* cache = find_cache(directory)) cache->published_last = number;
}

void forget_name(std::string_view directory, int32_t number, std::string_view name) {
  if (NumberCache* cache = find_cache(directory)) cache->remove(number, name);
}

std::string join(std::string_view directory, std::string_view name) {
  std::string out(directory);
  out += name;
  return out;
}

// "<digits>.tmp": the name of a reservation.
bool is_reservation_name(std::string_view name) {
  std::size_t dot = name.find('.');
  if (dot == 0 || dot == std::string_view::npos || !text::equal_nocase(name.substr(dot), ".tmp"))
    return false;
  for (char c : name.substr(0, dot)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Removes a reservation that no writer holds any more (its writer was killed before it could
// publish or discard it).
void remove_if_abandoned(const std::string& path) {
  host::File f;
  if (!f.open(path, "rb")) return;
  if (::flock(::fileno(f.get()), LOCK_EX | LOCK_NB) != 0) return;  // still being written
  host::remove_file(path);
}

// The number after the highest known one; with look_above also past the messages another
// program has added right above it (reserve_number finds those anyway, one by one).
int32_t next_number(core::Context& ctx, std::string_view directory, bool look_above);

// The lowest number from kFirstNumber on that this run knows no name of.
int32_t lowest_unknown(std::string_view directory) {
  int32_t number = kFirstNumber;
  if (NumberCache* cache = find_cache(directory)) {
    for (auto it = cache->known.lower_bound(number); it != cache->known.end() && it->first == number; ++it) {
      ++number;
    }
  }
  return number;
}

// The number to try after `number`: the next one, or, past kMaxNumber, the lowest free one from
// kFirstNumber on. Never 1, never above kMaxNumber, never wrapping round.
int32_t following(std::string_view directory, int32_t number) {
  NumberCache* cache = find_cache(directory);
  while (number >= kFirstNumber && number < kMaxNumber) {
    ++number;
    if (!cache || !cache->known.contains(number)) return number;
  }
  return lowest_unknown(directory);
}

// Creates the reservation of the first free number from `number` on: a number is free when
// neither its message nor a reservation of it exists. Result: the number, 0 on failure (the
// error number tells why).
int32_t reserve_number(std::string_view directory, int32_t number, host::File& stream) {
  if (number < kFirstNumber || number > kMaxNumber) number = lowest_unknown(directory);
  for (int attempt = 0; attempt < 100000; ++attempt, number = following(directory, number)) {
    if (number < kFirstNumber || number > kMaxNumber) continue;
    const std::string final_path = message_path(directory, number);
    const std::string reserved = reservation_path(directory, number);
    // Locked from before it appears: a reservation nobody holds was left by a killed run.
    if (!stream.create_exclusive_locked(reserved)) {
      if (host::error_number() == kErrorExists) continue;  // another writer holds it
      return 0;
    }
    // The number is ours only when no message has it: one may have been there before (written
    // by a program that makes no reservations), or a writer published it and removed its
    // reservation just before we took ours.
    if (host::exists(final_path)) {
      stream.close();
      host::remove_file(reserved);
      note_name(directory, number, message_name(number));
      continue;
    }
    note_name(directory, number, reservation_name(number));
    return number;
  }
  host::set_error_number(kErrorExists);
  return 0;
}

// Drops a message that will not be completed: its reservation goes away.
void discard(NetmailMessage& msg) {
  msg.stream.close();
  if (msg.unnamed) {  // nothing of it is on disk
    hold_number(msg.directory, msg.number, false);
    return;
  }
  int saved = host::error_number();
  host::remove_file(reservation_path(msg.directory, msg.number));
  host::set_error_number(saved);
  forget_name(msg.directory, msg.number, reservation_name(msg.number));
}

// Moves the finished file from its reservation to its message name. When another program has
// taken that name meanwhile, the message moves on to the next free number. Result: the number,
// 0 on failure (reported; the caller discards the message).
int32_t publish(core::Context& ctx, NetmailMessage& msg) {
  if (msg.unnamed) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (msg.stream.publish_unnamed(message_path(msg.directory, msg.number))) {
        hold_number(msg.directory, msg.number, false);
        note_name(msg.directory, msg.number, message_name(msg.number));
        note_published(msg.directory, msg.number);
        return msg.number;
      }
      if (host::error_number() != kErrorExists) break;
      // Another program has taken the number meanwhile: the message moves on to the next one.
      hold_number(msg.directory, msg.number, false);
      note_name(msg.directory, msg.number, message_name(msg.number));
      const int32_t number = netmail_next_number(ctx, msg.directory);
      if (number == 0) return 0;
      msg.number = number;
      hold_number(msg.directory, number, true);
      core::log_msg(ctx, 1, "Poste Netmail Message Nr.%li an %s", static_cast<long>(number),
                    msg.to_name);
    }
    core::report_path_error(ctx, core::kCannotWrite, message_path(msg.directory, msg.number));
    return 0;
  }
  const std::string reserved = reservation_path(msg.directory, msg.number);
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (host::rename_path(reserved, message_path(msg.directory, msg.number))) {
      forget_name(msg.directory, msg.number, reservation_name(msg.number));
      note_name(msg.directory, msg.number, message_name(msg.number));
      note_published(msg.directory, msg.number);
      return msg.number;
    }
    if (host::error_number() != kErrorExists) break;
    // Hold the new number with a reservation of its own while the file moves there.
    host::File hold;
    int32_t number = netmail_next_number(ctx, msg.directory);
    if (number == 0) return 0;
    number = reserve_number(msg.directory, number, hold);
    if (number == 0) break;
    hold.close();
    const std::string hold_path = reservation_path(msg.directory, number);
    if (!host::rename_path(reserved, message_path(msg.directory, number))) {
      host::remove_file(hold_path);
      forget_name(msg.directory, number, reservation_name(number));
      if (host::error_number() == kErrorExists) continue;
      break;
    }
    host::remove_file(hold_path);
    forget_name(msg.directory, number, reservation_name(number));
    forget_name(msg.directory, msg.number, reservation_name(msg.number));
    note_name(msg.directory, number, message_name(number));
    note_published(msg.directory, number);
    msg.number = number;
    core::log_msg(ctx, 1, "Poste Netmail Message Nr.%li an %s", static_cast<long>(number),
                  msg.to_name);
    return number;
  }
  core::report_path_error(ctx, core::kCannotMove, reserved);
  return 0;
}

// Writes the last byte and publishes; the message stays allocated. Result as netmail_close.
int32_t finish(core::Context& ctx, NetmailMessage& msg) {
  if (msg.published) return msg.number;
  if (!msg.stream.is_open()) return 0;
  if (!msg.stream.write("\0", 1) || !msg.stream.flush()) {
    core::report_path_error(ctx, core::kCannotWrite, message_path(msg.directory, msg.number));
    discard(msg);
    return 0;
  }
  // Published while still open: the reservation is held until it has its name.
  if (publish(ctx, msg) == 0) {
    discard(msg);
    return 0;
  }
  msg.stream.close();
  msg.published = true;
  return msg.number;
}

}  // namespace

int32_t name_number(std::string_view name) {
  std::size_t i = 0;
  bool negative = false;
  if (i < name.size() && (name[i] == '-' || name[i] == '+')) negative = name[i++] == '-';
  uint32_t value = 0;
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
    value = value * 10u + static_cast<uint32_t>(name[i] - '0');
  }
  return static_cast<int32_t>(negative ? 0u - value : value);
}

int compare_by_number(std::string_view a, std::string_view b) {
  const int32_t x = name_number(a);
  const int32_t y = name_number(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

std::string message_path(std::string_view directory, int32_t number) {
  return text::sformat("%.*s%ld.msg", static_cast<int>(directory.size()), directory.data(),
                       static_cast<long>(number));
}

int32_t netmail_next_number(core::Context& ctx, std::string_view directory) {
  return next_number(ctx, directory, true);
}

namespace {

int32_t next_number(core::Context& ctx, std::string_view directory, bool look_above) {
  NumberCache* cache = find_cache(directory);
  if (!cache) {
    std::vector<host::DirEntry> entries;
    if (!host::list_directory(directory, entries, host::Listing::kNamesAndKinds)) {
      core::report_path_error(ctx, core::kCannotOpen, directory);
      return 0;
    }
    NumberCache fresh;
    for (auto& e : entries) {
      if (is_reservation_name(e.name)) {
        remove_if_abandoned(join(directory, e.name));
        continue;
      }
      if (e.name.starts_with('.') || e.name.find(".msg") == std::string::npos) continue;
      const int32_t number = leading_number(e.name);
      if (number < 0) continue;  // above the highest number a message may have
      fresh.add(number, std::move(e.name));
    }
    cache = &(number_caches()[text::to_lower(directory)] = std::move(fresh));
  } else {
    // Names at the top that are gone (deleted by CLEAN or the mailer) no longer count. A message
    // this run has just published is taken as there: its number is used up either way.
    while (!cache->known.empty()) {
      auto top = std::prev(cache->known.end());
      if (top->first == cache->published_last || cache->held.contains(top->first)) break;
      std::erase_if(top->second,
                    [&](const std::string& name) { return !host::exists(join(directory, name)); });
      if (!top->second.empty()) break;
      cache->known.erase(top);
    }
  }
  int32_t highest = 0;
  if (!cache->known.empty()) highest = std::max<int32_t>(0, std::prev(cache->known.end())->first);
  // 1.msg is the high-water mark of other netmail tools: never written by us.
  int32_t next = std::max(highest + 1, kFirstNumber);
  // Messages another program has written right above the highest one since we looked.
  while (look_above && next <= kMaxNumber && host::exists(message_path(directory, next))) {
    cache->add(next, message_name(next));
    ++next;
  }
  // The names are used up to the top: the lowest free number from the bottom.
  if (next > kMaxNumber) next = lowest_unknown(directory);
  return next;
}

}  // namespace

void netmail_forget_numbers() { number_caches().clear(); }

MessagePtr netmail_create(core::Context& ctx, std::string_view directory,
                          std::string_view from_name, std::string_view to_name,
                          std::string_view subject, const core::DomainAddress& origin,
                          const core::NodeAddress& destination, uint16_t attribute,
                          uint16_t kludge_flags, uint16_t max_size) {
  auto msg = std::make_unique<NetmailMessage>();

  MsgHeader header;
  core::set_field(header.from_name, from_name);
  core::set_field(header.to_name, to_name);
  core::set_field(header.subject, subject);
  core::set_field(header.date_time, msg_date_text(host::local_time(host::now())));
  header.orig_zone = origin.address.zone;
  header.orig_net = origin.address.net;
  header.orig_node = origin.address.node;
  header.dest_zone = destination.zone;
  header.dest_net = destination.net;
  header.dest_node = destination.node;
  header.attribute = attribute;

  const std::string kludges = build_kludges(origin, destination, kludge_flags);

  int32_t number = next_number(ctx, directory, false);
  if (number == 0) return nullptr;

  msg->directory = std::string(directory);
  core::set_field(msg->from_name, from_name);
  core::set_field(msg->to_name, to_name);
  core::set_field(msg->subject, subject);
  msg->origin = origin;
  msg->destination = destination;
  msg->attribute = attribute;
  msg->kludge_flags = kludge_flags;
  msg->part = 1;
  msg->max_size = max_size > kMinMessageSize ? max_size : kMinMessageSize;

  // Written without a name and named when complete, so that a killed run leaves nothing behind;
  // where the file system cannot, under a reservation "<number>.tmp" that is renamed.
  int32_t reserved = 0;
  if (msg->stream.create_unnamed(message_path(directory, number))) {
    msg->unnamed = true;
    reserved = number;
    hold_number(directory, number, true);
  } else {
    reserved = reserve_number(directory, number, msg->stream);
  }
  if (reserved == 0) {
    core::ErrorInfo error = core::current_error();
    core::log_msg(ctx, 1, "Poste Netmail Message Nr.%li an %s", static_cast<long>(number),
                  msg->to_name);
    host::set_error_number(error.number);
    core::report_path_error(ctx, core::kCannotOpen, message_path(directory, number));
    return nullptr;
  }
  msg->number = reserved;
  core::log_msg(ctx, 1, "Poste Netmail Message Nr.%li an %s", static_cast<long>(msg->number),
                msg->to_name);

  MsgHeaderBytes bytes;
  encode_header(header, bytes);
  // Written out with the text when the message is closed; a failure then discards it whole.
  if (!msg->stream.write(bytes.data(), bytes.size()) || !msg->stream.write(kludges)) {
    core::report_path_error(ctx, core::kCannotWrite, message_path(directory, msg->number));
    discard(*msg);
    return nullptr;
  }
  return msg;
}

bool netmail_write(NetmailMessage& msg, std::string_view bytes) {
  if (!msg.stream.is_open()) {
    host::set_error_number(4);  // not open for writing
    return false;
  }
  return msg.stream.write(bytes);
}

int netmail_printf(core::Context& ctx, MessagePtr& msg, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const std::string out = text::vsformat(format, ap);
  va_end(ap);
  if (!msg || !netmail_write(*msg, out)) return -1;
  const int count = static_cast<int>(out.size());

  // We only ever append, so the position is the file's size (written or still buffered).
  const int64_t size = msg->stream.tell();
  if (size < 0 || size <= static_cast<int64_t>(msg->max_size) - 1000) return count;

  const uint16_t max_size = msg->max_size;
  const int part = msg->part + 1;
  // The continuation is made first, so that a message announces only a part that exists.
  MessagePtr next =
      netmail_create(ctx, msg->directory, core::field_text(msg->from_name),
                     core::field_text(msg->to_name), core::field_text(msg->subject), msg->origin,
                     msg->destination, msg->attribute, msg->kludge_flags, max_size);
  if (!next) return -1;
  netmail_write(*msg,
                text::sformat("\r\n  *** Message aufgeteilt - Teil (%i) folgt ***\r\n", part));
  netmail_close(ctx, msg);
  msg = std::move(next);
  netmail_write(*msg, text::sformat("\r\n  *** Message aufgeteilt - Teil (%i) ***\r\n\r\n", part));
  msg->part = static_cast<uint16_t>(part);
  msg->max_size = max_size;
  return count;
}

int32_t netmail_close(core::Context& ctx, MessagePtr& msg) {
  if (!msg) return 0;
  int32_t number = finish(ctx, *msg);
  msg.reset();
  return number;
}

host::File netmail_open(core::Context& ctx, std::string_view directory, int32_t number,
                        StoredMessage& message) {
  const std::string path = message_path(directory, number);
  host::File stream;
  if (!stream.open_regular(path)) {  // no link followed, no FIFO waited for
    core::report_path_error(ctx, core::kCannotOpen, path);
    return host::File();
  }
  MsgHeaderBytes bytes;
  if (!stream.read(bytes.data(), bytes.size())) {
    core::report_path_error(ctx, core::kCannotRead, path);
    return host::File();
  }
  MsgHeader header;
  decode_header(bytes.data(), header);
  core::set_field(message.from_name, core::field_text(header.from_name));
  core::set_field(message.to_name, core::field_text(header.to_name));
  core::set_field(message.subject, core::field_text(header.subject));

  // The header's zone and point words are not trusted; zones come from the main address and the
  // INTL line, points from TOPT and FMPT.
  message.origin = core::DomainAddress{};
  message.destination = core::NodeAddress{};
  message.origin.address.zone = ctx.config.main_address.zone;
  message.destination.zone = ctx.config.main_address.zone;
  message.origin.address.net = header.orig_net;
  message.origin.address.node = header.orig_node;
  message.destination.net = header.dest_net;
  message.destination.node = header.dest_node;
  message.attribute = header.attribute;

  AddressKludges kludges(message.origin, message.destination);
  std::string line;
  while (netmail_read_line(line, kLineSize, stream)) {
    if (!line.empty()) line.pop_back();
    kludges.apply(line);
  }
  kludges.finish();

  if (!stream.seek(static_cast<int64_t>(kMsgHeaderSize))) {
    core::report_path_error(ctx, core::kCannotRead, path);
    return host::File();
  }
  return stream;
}

bool netmail_read_line(std::string& line, int size, host::File& stream) {
  line.clear();
  if (size <= 0 || !stream.is_open()) return false;
  std::FILE* fp = stream.get();
  while (static_cast<int>(line.size()) < size - 1) {
    int c = std::getc(fp);
    if (c == EOF) return !line.empty();
    line += static_cast<char>(c);
    if (c == '\r' || c == '\n') break;
  }
  return true;
}

int netmail_delete(std::string_view directory, int32_t number) {
  if (!host::remove_file(message_path(directory, number))) return -1;
  forget_name(directory, number, message_name(number));
  return 0;
}

int netmail_set_attribute(core::Context& ctx, std::string_view directory, int32_t number,
                          uint16_t bits, bool set) {
  const std::string path = message_path(directory, number);
  host::File stream;
  if (!stream.open(path, "rb+")) {
    core::report_path_error(ctx, core::kCannotOpen, path);
    return 1;
  }
  MsgHeaderBytes bytes;
  if (!stream.read(bytes.data(), bytes.size())) {
    core::report_path_error(ctx, core::kCannotRead, path);
    return 1;
  }
  uint16_t attribute =
      static_cast<uint16_t>(bytes[kAttributeOffset] | bytes[kAttributeOffset + 1] << 8);
  attribute =
      set ? static_cast<uint16_t>(attribute | bits) : static_cast<uint16_t>(attribute & ~bits);
  const unsigned char word[2] = {static_cast<unsigned char>(attribute & 0xFF),
                                 static_cast<unsigned char>(attribute >> 8)};
  // Only the attribute word goes back, so nothing else of the header can change.
  bool ok = stream.seek(static_cast<int64_t>(kAttributeOffset)) && stream.write(word, sizeof word);
  ok = stream.close() && ok;
  if (!ok) {
    core::report_path_error(ctx, core::kCannotWrite, path);
    return 1;
  }
  return 0;
}

std::string robot_sender_name() {
  return text::sformat("%s %s/%s", "Tambrelux V0.76.ß"_cp, "286", "DOS");
}

MessageAttributes user_message_attributes(const core::SystemConfig& config,
                                          const core::UserRecord& user) {
  MessageAttributes out;
  out.attribute = kAttrPrivate | kAttrLocal;
  if (config.options & core::kKillMailsFromRobot) out.attribute |= kAttrKillSent;
  const uint16_t mode = user.mail_flags & 0x0F;
  if (mode == core::kMailCrash) out.attribute |= kAttrCrash;
  if (mode == core::kMailHold) out.attribute |= kAttrHoldForPickup;
  if (mode == core::kMailDirect) out.kludge_flags = kFlagDir;
  return out;
}

MessagePtr robot_netmail(core::Context& ctx, std::string_view to_name, std::string_view subject,
                         const core::NodeAddress& destination, uint16_t attribute,
                         uint16_t kludge_flags, bool close_at_once, const char* format, ...) {
  const std::string directory(core::field_text(ctx.config.netmail_path));
  const auto own = ctx.config.own_addresses();
  const core::AkaChoice aka = core::choose_aka(destination, own, ctx.config.domains);
  MessagePtr msg =
      netmail_create(ctx, directory, robot_sender_name(), to_name, subject, aka.address,
                     destination, attribute, kludge_flags, ctx.config.max_message_size);
  if (!msg) {
    core::report_path_error(ctx, core::kCannotOpen, directory);
    return nullptr;
  }
  va_list ap;
  va_start(ap, format);
  const std::string first = text::vsformat(format, ap);
  va_end(ap);
  if (!netmail_write(*msg, first)) {
    // A message without its text is not sent.
    core::report_path_error(ctx, core::kCannotWrite, message_path(directory, msg->number));
    discard(*msg);
    return nullptr;
  }
  if (close_at_once && finish(ctx, *msg) == 0) return nullptr;
  return msg;
}

}  // namespace netmail
