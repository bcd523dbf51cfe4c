/*
 * Exercises the netmail store on real directories of numbered *.msg files. netmail_create picks a
 * number and writes header and kludges, netmail_printf adds text and moves on to a further part
 * when the size limit is passed, and netmail_close gives the file its name and returns the final
 * number. Until then the message is either a file without a name or a locked .tmp reservation. The
 * store remembers numbers for the whole process, so netmail_forget_numbers is what lets one
 * process play several runs. Later tests read messages back, change attributes and send the
 * robot's messages.
 */
#include "tambrl/netmail/netmail_store.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>

#include "core/errors.h"
#include "core/fields.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "support/capture.h"
#include "support/test_dir.h"

using namespace testing_support;

namespace {

core::NodeAddress addr(const char* text) {
  core::NodeAddress a;
  core::parse_address(text, a);
  return a;
}

// Origins use this form because they may carry a domain such as "@fidonet"; destinations are plain
// node addresses made by addr.
core::DomainAddress daddr(const char* text) {
  core::DomainAddress a;
  core::parse_address_domain(text, a);
  return a;
}

// Gives every test an empty netmail directory, a context whose reports are captured, and the main
// address 2:240/5853. Most store functions get the directory as an argument; robot_netmail takes
// none, so the path is put into the configuration as well.
struct NetmailStore : ::testing::Test {
  TempDir t;
  CaptureReporter messages;
  core::Context ctx;
  std::string dir;  // the netmail directory in DOS form

  NetmailStore() {
    netmail::netmail_forget_numbers();  // every test is a run of its own
    make_dirs(t / "netmail");
    dir = t.dos() + "netmail\\";
    ctx.reporter = &messages;
    ctx.config.main_address = addr("2:240/5853");
    core::set_field(ctx.config.netmail_path, dir);
  }
  // The remembered numbers and the switch for unnamed files belong to the process, not to the
  // fixture. They are reset here so that this also happens when an ASSERT leaves a test early.
  ~NetmailStore() override {
    netmail::netmail_forget_numbers();
    host::allow_unnamed_files(true);
  }

  // Path of a file in the netmail directory for direct access past the store. The function may
  // share its name with the namespace host, since name lookup before "::" ignores functions.
  std::string host(const std::string& name) const { return t / ("netmail/" + name); }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(t / "netmail")) {
      out.push_back(e.path().filename().string());
    }
    // A directory listing has no fixed order. The sort is by text, so "10.msg" comes before
    // "2.msg", and a list compared with this one must be sorted the same way.
    std::sort(out.begin(), out.end());
    return out;
  }

  // Attribute 0x0101 is Private and Local. A max_size of 0 leaves the store at its smallest
  // maximum, 5000 bytes.
  netmail::MessagePtr create(const char* to = "Hans Meier", uint16_t max_size = 0) {
    return netmail::netmail_create(ctx, dir, "Sysop", to, "Betreff", daddr("2:240/5853"),
                                   addr("2:240/100"), 0x0101, 0, max_size);
  }

  // The message text after the header, without the terminating NUL (which must be there).
  std::string body_of(const std::string& name) const {
    std::string bytes = read_file(host(name));
    EXPECT_GT(bytes.size(), netmail::kMsgHeaderSize);
    EXPECT_EQ(bytes.back(), '\0') << name;
    return bytes.substr(netmail::kMsgHeaderSize, bytes.size() - netmail::kMsgHeaderSize - 1);
  }
};

// ---- numbering ----

TEST_F(NetmailStore, NextNumberIsHighestPlusOneFromTwoOn) {
  // The result is the highest number found plus one, but at least 2, so an empty directory and one
  // holding just 1.msg give the same answer. Leading zeros and the case of the extension do not
  // matter: 00042.msg counts as 42 and leads to 43.
  struct Case {
    std::vector<std::string> files;
    int32_t expected;
  } cases[] = {
      {{}, 2},                                  // 1.msg is the high-water mark of other tools
      {{"1.msg"}, 2},
      {{"7.msg", "12.msg"}, 13},
      {{"readme.msg"}, 2},                      // no leading digits: 0
      {{".99.msg", "3.msg"}, 4},                // names with a leading full stop do not count
      {{"99.txt", "12.msg.bak", "5.msg"}, 13},  // ".msg" anywhere in the name counts
      {{"00042.msg", "8.MSG", "tambrl.tim"}, 43},
  };
  int round = 0;
  for (const auto& c : cases) {
    netmail::netmail_forget_numbers();
    std::string sub = "n" + std::to_string(round++);
    make_dirs(t / sub);
    for (const auto& f : c.files) write_file(t / (sub + "/" + f), "x");
    EXPECT_EQ(netmail::netmail_next_number(ctx, t.dos() + sub + "\\"), c.expected) << sub;
  }
}

TEST_F(NetmailStore, NumbersNeverPassTheLargestEightDigitNumberNorWrap) {
  struct Case {
    std::vector<std::string> files;
    int32_t expected;
  } cases[] = {
      // No 8.3 name holds these: they do not count (2147483647 + 1 would be negative).
      {{"2147483647.msg", "5.msg"}, 6},
      {{"4294967297.msg", "100000000.msg"}, 2},
      // At the top: the lowest free number from 2 on.
      {{"99999999.msg", "2.msg", "3.msg", "5.msg"}, 4},
      {{"99999998.msg"}, 99999999},
  };
  int round = 0;
  for (const auto& c : cases) {
    netmail::netmail_forget_numbers();
    std::string sub = "w" + std::to_string(round++);
    make_dirs(t / sub);
    for (const auto& f : c.files) write_file(t / (sub + "/" + f), "x");
    EXPECT_EQ(netmail::netmail_next_number(ctx, t.dos() + sub + "\\"), c.expected) << sub;
  }

  // Messages are written on: below the top, one after the other, never 1 and never negative.
  write_file(host("2147483647.msg"), "x");
  write_file(host("99999998.msg"), "x");
  auto m = create();
  ASSERT_EQ(netmail::netmail_close(ctx, m), 99999999);
  // 99999999.msg exists now, so highest plus one would need nine digits. The store falls back to
  // the lowest free number from 2 on, which gives 2 here and 3 for the next message.
  m = create();
  ASSERT_EQ(netmail::netmail_close(ctx, m), 2);
  m = create();
  ASSERT_EQ(netmail::netmail_close(ctx, m), 3);
  EXPECT_TRUE(file_exists(host("3.msg")));
  EXPECT_FALSE(file_exists(host("1.msg")));
}

TEST_F(NetmailStore, NextNumberOfAMissingDirectoryIsZeroAndReported) {
  std::string missing = t.dos() + "gibtsnicht\\";
  // 0 can stand for failure because message numbers start at 2. netmail_create shows the same
  // failure as a null pointer.
  EXPECT_EQ(netmail::netmail_next_number(ctx, missing), 0);
  ASSERT_EQ(messages.lines.size(), 1u);
  EXPECT_EQ(messages.lines[0].second, text::sformat("Kann \"%s\" nicht öffnen! Fehler Nr.1: %s."_cp,
                                                    missing.c_str(), core::error_text(1)));
  EXPECT_EQ(netmail::netmail_create(ctx, missing, "a", "b", "c", daddr("2:240/5853"),
                                    addr("2:240/1"), 0, 0, 0),
            nullptr);
}

TEST_F(NetmailStore, RememberedNumbersFollowWhatOthersDoOnDisk) {
  write_file(host("4.msg"), "x");
  EXPECT_EQ(netmail::netmail_next_number(ctx, dir), 5);
  // The mailer adds messages right above ours ...
  write_file(host("5.msg"), "x");
  write_file(host("6.msg"), "x");
  EXPECT_EQ(netmail::netmail_next_number(ctx, dir), 7);
  // ... and CLEAN removes the highest ones without telling the store.
  std::filesystem::remove(host("6.msg"));
  std::filesystem::remove(host("5.msg"));
  // The files went away behind the store's back, so a remembered 7 would leave a gap. 4.msg is the
  // highest left, which makes the next number 5.
  EXPECT_EQ(netmail::netmail_next_number(ctx, dir), 5);
  // Our own deletion is known at once; the number is taken again as a listing would give it.
  auto m = create();
  ASSERT_EQ(netmail::netmail_close(ctx, m), 5);
  EXPECT_EQ(netmail::netmail_delete(dir, 5), 0);
  EXPECT_EQ(netmail::netmail_next_number(ctx, dir), 5);
  // The file is already gone, and deleting it again must return something other than 0.
  EXPECT_NE(netmail::netmail_delete(dir, 5), 0);
}

// ---- writing ----

TEST_F(NetmailStore, WrittenMessageHasHeaderKludgesBodyAndNul) {
  // Both texts are too long for their header fields. The name field has 36 bytes and the subject
  // field 72, each with a terminating NUL, so 35 and 71 characters survive.
  const std::string long_name(40, 'N');
  const std::string long_subject = std::string(75, 's');
  auto m = netmail::netmail_create(ctx, dir, long_name, "Tambrelux", long_subject,
                                   daddr("2:240/5853.2@fidonet"), addr("1:105/42.7"), 0x0191,
                                   netmail::kFlagKfs, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->number, 2);
  EXPECT_EQ(m->part, 1);
  // The return value is the length of the formatted text: "Hallo Welt" has 10 characters, CR and
  // LF make 12.
  EXPECT_EQ(netmail::netmail_printf(ctx, m, "Hallo %s\r\n", "Welt"), 12);
  EXPECT_EQ(netmail::netmail_close(ctx, m), 2);
  // Closing also clears the caller's pointer, so the message cannot be used by mistake afterwards.
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(names(), std::vector<std::string>{"2.msg"});

  std::string bytes = read_file(host("2.msg"));
  ASSERT_GT(bytes.size(), 190u);
  netmail::MsgHeader h;
  netmail::decode_header(reinterpret_cast<const unsigned char*>(bytes.data()), h);
  EXPECT_EQ(std::string(h.from_name), std::string(35, 'N'));
  EXPECT_EQ(h.from_name[35], '\0');
  EXPECT_STREQ(h.to_name, "Tambrelux");
  EXPECT_EQ(std::string(h.subject), std::string(71, 's'));
  EXPECT_TRUE(
      std::regex_match(std::string(h.date_time),
                       std::regex("[0-3][0-9] (jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec) "
                                  "[0-9]{2}  [0-2][0-9]:[0-5][0-9]:[0-5][0-9]")))
      << h.date_time;
  // Node numbers and zones in the header words; the points stay 0 (they travel in TOPT/FMPT).
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
  // Thirteen words, low byte first, from offset 164: times read, destination node 42, origin node
  // 0x16DD = 5853, cost, origin net 240, destination net 105, destination zone 1, origin zone 2,
  // two points, reply to, attribute 0x0191, next reply.
  const unsigned char words[] = {0, 0, 42, 0, 0xDD, 0x16, 0, 0, 240, 0,    105,  0, 1,
                                 0, 2, 0,  0, 0,    0,    0, 0, 0,   0x91, 0x01, 0, 0};
  EXPECT_EQ(std::vector<unsigned char>(b + 164, b + 190),
            std::vector<unsigned char>(std::begin(words), std::end(words)));

  // INTL names the destination first and leaves out both points; those follow in TOPT and FMPT.
  // MSGID carries the full origin with point and domain. Its serial differs from message to
  // message, so only its form is checked.
  std::regex text(
      "\001INTL 1:105/42 2:240/5853\r\001TOPT 7\r\001"
      "FMPT 2\r"
      "\001MSGID: 2:240/5853\\.2@fidonet [0-9a-f]{8}\r\001PID: Tambrelux-286/DOS V0\\.76\\.\xe1\r"
      "\001FLAGS KFS\rHallo Welt\r\n");
  EXPECT_TRUE(std::regex_match(body_of("2.msg"), text)) << body_of("2.msg");

  ASSERT_EQ(messages.lines.size(), 1u);
  EXPECT_EQ(messages.lines[0].first, 1);
  EXPECT_EQ(messages.lines[0].second, "Poste Netmail Message Nr.2 an Tambrelux");
}

TEST_F(NetmailStore, MessageBeingWrittenHasNoNameAndMovesOnWhenItsNumberIsTaken) {
  auto first = create("Erster");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->number, 2);
  netmail::netmail_printf(ctx, first, "Zeile\r\n");
  EXPECT_TRUE(names().empty());  // a killed writer leaves nothing behind

  // Another run meanwhile sees no message and takes the number; ours moves on when it is named.
  netmail::netmail_forget_numbers();
  // The first message has no directory entry yet, so this one is given 2 as well. Whichever is
  // closed first keeps the number; the other finds the name taken and becomes 3.
  auto second = create("Zweiter");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(netmail::netmail_close(ctx, second), 2);
  EXPECT_EQ(netmail::netmail_close(ctx, first), 3);
  EXPECT_EQ(names(), (std::vector<std::string>{"2.msg", "3.msg"}));
  EXPECT_NE(body_of("3.msg").find("Zeile\r\n"), std::string::npos);
  // The addressee's name starts at offset 36 of the header and ends with a NUL, so it can be
  // compared as a C string.
  EXPECT_STREQ(reinterpret_cast<const char*>(read_file(host("2.msg")).data()) + 36, "Zweiter");
  // The report carries the final number 3 and not the 2 the message began with, so it cannot be
  // written before the name is settled.
  EXPECT_EQ(messages.lines.back().second, "Poste Netmail Message Nr.3 an Erster");
}

TEST_F(NetmailStore, WithoutUnnamedFilesAReservationHoldsTheNumber) {
  host::allow_unnamed_files(false);  // a file system that has none
  auto first = create("Erster");
  ASSERT_NE(first, nullptr);
  netmail::netmail_printf(ctx, first, "Zeile\r\n");
  EXPECT_FALSE(file_exists(host("2.msg")));
  for (const auto& n : names()) EXPECT_EQ(n.find(".msg"), std::string::npos) << n;

  // Another run meanwhile lists no message, yet does not take the number in use.
  netmail::netmail_forget_numbers();
  auto second = create("Zweiter");
  // Unlike with unnamed files, the number is settled at creation: the reservation for 2 is visible
  // in the directory, so the second writer goes to 3 even though no 2.msg exists. Closing in
  // reverse order therefore changes neither number.
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->number, 3);
  EXPECT_EQ(netmail::netmail_close(ctx, second), 3);
  EXPECT_TRUE(file_exists(host("3.msg")));
  EXPECT_FALSE(file_exists(host("2.msg")));

  EXPECT_EQ(netmail::netmail_close(ctx, first), 2);
  EXPECT_EQ(names(), (std::vector<std::string>{"2.msg", "3.msg"}));
  EXPECT_NE(body_of("2.msg").find("Zeile\r\n"), std::string::npos);
}

TEST_F(NetmailStore, NameTakenByAnotherProgramWhileWritingMovesTheMessageOn) {
  auto m = create("Unser");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->number, 2);
  write_file(host("2.msg"), "FREMD");  // a program that knows nothing of our reservation
  // The reservation keeps off other users of the store but not a program that simply writes 2.msg.
  // Naming the message must not replace that file, so the store tries the next number and leaves
  // the foreign contents as they were.
  EXPECT_EQ(netmail::netmail_close(ctx, m), 3);
  EXPECT_EQ(read_file(host("2.msg")), "FREMD");
  EXPECT_EQ(names(), (std::vector<std::string>{"2.msg", "3.msg"}));
  EXPECT_STREQ(reinterpret_cast<const char*>(read_file(host("3.msg")).data()) + 36, "Unser");
  EXPECT_EQ(messages.lines.back().second, "Poste Netmail Message Nr.3 an Unser");
}

TEST_F(NetmailStore, ReservationsOfAKilledWriterAreRemovedByTheNextRun) {
  // 5.tmp was left by a writer that was killed; 7.tmp is being written by a live one, which
  // holds its lock; 6.tmp.bak is no reservation.
  write_file(host("5.tmp"), "half a message");
  write_file(host("6.tmp.bak"), "someone else's");
  host::File live;
  ASSERT_TRUE(live.create_exclusive_locked(dir + "7.tmp"));
  netmail::netmail_forget_numbers();  // a new run
  // Looking for the next number also clears up: 5.tmp has no lock holder and is removed, while the
  // locked 7.tmp stays. Neither counts as a message, so the answer is 2 and not 6 or 8.
  EXPECT_EQ(netmail::netmail_next_number(ctx, dir), 2);
  EXPECT_EQ(names(), (std::vector<std::string>{"6.tmp.bak", "7.tmp"}));
  // The live writer's reservation is never taken.
  auto m = create("Nach dem Absturz");
  ASSERT_NE(m, nullptr);
  live.close();
  EXPECT_NE(m->number, 7);
  EXPECT_GT(netmail::netmail_close(ctx, m), 0);
}

// Four processes write 25 messages each into one directory, once with unnamed files and once with
// reservations. Afterwards the names must be exactly 2.msg to 101.msg, with each text present
// once. A shared number would overwrite a message and leave a gap; a number lost on the way would
// leave one too.
TEST_F(NetmailStore, ParallelWritersNeverShareANumber) {
  for (bool unnamed : {true, false}) {
  SCOPED_TRACE(unnamed ? "unnamed files" : "reservations");
  host::allow_unnamed_files(unnamed);
  // The second round needs an empty directory again, because the expected numbers start at 2.
  std::filesystem::remove_all(t / "netmail");
  make_dirs(t / "netmail");
  constexpr int kWriters = 4;
  constexpr int kEach = 25;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    if (pid == 0) {
      // The child inherits the parent's memory, including any numbers remembered there.
      netmail::netmail_forget_numbers();  // a run of its own
      int failures = 0;
      for (int i = 0; i < kEach; ++i) {
        auto m = create(text::sformat("Writer %d", w).c_str());
        if (!m || netmail::netmail_printf(ctx, m, "Nachricht %d von %d\r\n", i, w) < 0 ||
            netmail::netmail_close(ctx, m) <= 0) {
          ++failures;
        }
      }
      // The captured reports live in the child's memory and vanish with it, so they are printed
      // before it ends.
      if (failures) fprintf(stderr, "%s", messages.all().c_str());
      // _exit skips destructors and exit handlers, which leaves tearing down the fixture to the
      // parent. The status carries the failure count, at most 25.
      _exit(failures);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  std::set<std::string> seen;
  std::vector<std::string> expected_names;
  for (int n = 2; n <= kWriters * kEach + 1; ++n) {
    std::string name = std::to_string(n) + ".msg";
    expected_names.push_back(name);
    std::string bytes = read_file(host(name));
    ASSERT_GT(bytes.size(), 190u) << name;
    std::string to(bytes.data() + 36);
    std::smatch m;
    std::string body = body_of(name);
    ASSERT_TRUE(std::regex_search(body, m, std::regex("\rNachricht ([0-9]+) von ([0-9])\r\n$")))
        << name;
    // Header and body must name the same writer; otherwise two processes would have written into
    // one file.
    EXPECT_EQ(to, "Writer " + m.str(2)) << name;
    EXPECT_TRUE(seen.insert(m.str(0)).second) << "twice: " << m.str(0);
  }
  std::sort(expected_names.begin(), expected_names.end());
  EXPECT_EQ(names(), expected_names);
  }
}

TEST_F(NetmailStore, MaximumSizeIsAtLeast5000) {
  // A smaller maximum is raised to 5000: 4000 becomes 5000, while 5001 is kept.
  struct Case {
    uint16_t given, kept;
  } cases[] = {{0, 5000}, {4000, 5000}, {5000, 5000}, {5001, 5001}, {16000, 16000}};
  for (const auto& c : cases) {
    auto m = create("x", c.given);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->max_size, c.kept) << c.given;
    netmail::netmail_close(ctx, m);
  }
}

TEST_F(NetmailStore, LongTextIsSplitIntoNumberedParts) {
  auto m = create("Hans Meier", 0);
  ASSERT_NE(m, nullptr);
  std::vector<std::string> lines;
  for (int i = 0; i < 80; ++i) {
    // 10 characters of "Zeile 000 ", 88 letters and CR LF make exactly 100 bytes a line, which the
    // size checks below rely on.
    lines.push_back(text::sformat("Zeile %03d ", i) + std::string(88, 'a' + i % 26) + "\r\n");
    ASSERT_EQ(netmail::netmail_printf(ctx, m, "%s", lines.back().c_str()), 100);
  }
  // The same message object moves on from part to part, so after two splits it stands at number 4
  // and part 3, and closing returns the number of the last part. With 190 bytes of header and 87
  // of kludges, part one ends after 38 lines at 4077 bytes; part two, with its 45-byte heading,
  // ends after 37 lines at 4022, which leaves 5 lines for part three.
  EXPECT_EQ(m->number, 4);
  EXPECT_EQ(m->part, 3);
  EXPECT_EQ(m->max_size, 5000);
  EXPECT_EQ(netmail::netmail_close(ctx, m), 4);
  EXPECT_EQ(names(), (std::vector<std::string>{"2.msg", "3.msg", "4.msg"}));

  const std::string folgt2 = "\r\n  *** Message aufgeteilt - Teil (2) folgt ***\r\n";
  const std::string folgt3 = "\r\n  *** Message aufgeteilt - Teil (3) folgt ***\r\n";
  const std::string teil2 = "\r\n  *** Message aufgeteilt - Teil (2) ***\r\n\r\n";
  const std::string teil3 = "\r\n  *** Message aufgeteilt - Teil (3) ***\r\n\r\n";
  std::string all;
  for (int n = 1; n <= 3; ++n) {
    std::string name = std::to_string(n + 1) + ".msg";
    std::string body = body_of(name);
    // Every part carries the full header and kludges of its own.
    EXPECT_STREQ(read_file(host(name)).data() + 36, "Hans Meier");
    EXPECT_TRUE(body.starts_with("\001INTL 2:240/100 2:240/5853\r")) << name;
    // PID is the last kludge here because no flags are set, so the text begins right after its CR.
    std::size_t text_start = body.find("\001PID:");
    text_start = body.find('\r', text_start) + 1;
    std::string text = body.substr(text_start);
    if (n > 1) {
      const std::string& head = n == 2 ? teil2 : teil3;
      ASSERT_TRUE(text.starts_with(head)) << name;
      text = text.substr(head.size());
    }
    if (n < 3) {
      const std::string& tail = n == 1 ? folgt2 : folgt3;
      ASSERT_TRUE(text.ends_with(tail)) << name;
      text.resize(text.size() - tail.size());
      // The part was ended by the first text that took it beyond 4000 bytes.
      std::size_t size_before_tail = read_file(host(name)).size() - 1 - tail.size();
      EXPECT_GT(size_before_tail, 4000u) << name;
      EXPECT_LE(size_before_tail, 4100u) << name;
    }
    all += text;
  }
  std::string expected;
  for (const auto& l : lines) expected += l;
  EXPECT_EQ(all, expected);  // nothing lost, no line cut
}

TEST_F(NetmailStore, SplitOnlyAfterTheTextThatPassesTheLimit) {
  auto m = create("Hans Meier", 0);
  ASSERT_NE(m, nullptr);
  // Right after creation the stream stands behind header and kludges, so 4000 - start is the room
  // left before the limit. Taking it from the stream keeps the test independent of the kludges'
  // length.
  int64_t start = m->stream.tell();
  std::string fill(static_cast<std::size_t>(4000 - start), 'f');
  netmail::netmail_printf(ctx, m, "%s", fill.c_str());
  EXPECT_EQ(m->number, 2);  // exactly 4000 bytes: still one message
  std::string big(6000, 'b');
  // One text is written whole even if it goes far beyond the limit; the split comes after it,
  // within the same call. The first file thus holds 4000 + 6000 bytes, the notice and the NUL, and
  // the message object already stands at number 3.
  EXPECT_EQ(netmail::netmail_printf(ctx, m, "%s", big.c_str()), 6000);
  EXPECT_EQ(m->number, 3);
  netmail::netmail_close(ctx, m);
  const std::string folgt = "\r\n  *** Message aufgeteilt - Teil (2) folgt ***\r\n";
  EXPECT_TRUE(body_of("2.msg").ends_with(fill + big + folgt));
  EXPECT_EQ(read_file(host("2.msg")).size(), 4000u + 6000u + folgt.size() + 1u);
}

TEST_F(NetmailStore, AFailedWriteLeavesNoMessageBehind) {
  // The file-size limit stands in for a disk that fills up while the message is written.
  pid_t pid = fork();
  if (pid == 0) {
    // Writing past the limit raises SIGXFSZ, which ends a process by default. With the signal
    // ignored, the write fails with an error that the store can report.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {8192, 8192};
    setrlimit(RLIMIT_FSIZE, &lim);
    // The maximum of 60000 keeps the 20000 bytes from being split, so the 8192-byte limit is what
    // stops the writing.
    auto m = create("Hans Meier", 60000);
    if (!m) _exit(10);
    std::string big(20000, 'z');
    int printed = netmail::netmail_printf(ctx, m, "%s", big.c_str());
    int32_t closed = netmail::netmail_close(ctx, m);
    bool reported = !messages.lines.empty() &&
                    messages.lines.back().second.find("2.msg\" nicht schreiben! Fehler Nr.20") !=
                        std::string::npos;
    // Three things must hold together: printf returns a negative number, close returns 0 instead
    // of a message number, and the last report names 2.msg. Status 10 means that creation failed,
    // 11 that one of the three did not hold.
    _exit(printed < 0 && closed == 0 && reported ? 0 : 11);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(names().empty());  // neither a half message nor its reservation
}

// ---- reading ----

// A stored message made by hand: header words as given, then the text and a NUL.
std::string stored_message(const netmail::MsgHeader& h, const std::string& text) {
  netmail::MsgHeaderBytes b;
  netmail::encode_header(h, b);
  return std::string(reinterpret_cast<const char*>(b.data()), b.size()) + text +
         std::string(1, '\0');
}

// A header as another program might store it, from net 240 node 100 to net 240 node 5853. Zones 7
// and 9 and points 5 and 6 occur in no expected address, so a reader that used these words would
// be noticed.
netmail::MsgHeader foreign_header() {
  netmail::MsgHeader h;
  std::strcpy(h.from_name, "Hans Meier");
  std::strcpy(h.to_name, "FileFix");
  std::strcpy(h.subject, "GEHEIM -R");
  h.orig_net = 240;
  h.orig_node = 100;
  h.dest_net = 240;
  h.dest_node = 5853;
  h.orig_zone = 7;  // zone and point words are not trusted
  h.dest_zone = 9;
  h.orig_point = 5;
  h.dest_point = 6;
  h.attribute = 0x0103;
  return h;
}

TEST_F(NetmailStore, OpenReadsHeaderAndAddressKludgesAnywhereInTheText) {
  struct Case {
    std::string text;
    const char* origin;
    const char* destination;
  } cases[] = {
      // No INTL: both zones are the main address's zone, header zones and points ignored.
      {"Hallo\r\n", "2:240/100", "2:240/5853"},
      {"\001INTL 2:240/5853 1:105/42\r\001"
       "FMPT 3\rHallo\r\n",
       "1:105/42.3", "2:240/5853"},
      // Kludges after the body text count as well.
      {"Hallo\r\n\001INTL 2:240/5853 1:105/42@fidonet\r\001TOPT 1\r", "1:105/42@fidonet",
       "2:240/5853.1"},
      // A line of 600 bytes comes in pieces of 499: the second piece starts with a kludge.
      {std::string(499, 'x') + "\001FMPT 8\r" + std::string(600, 'y') + "\r\n", "2:240/100.8",
       "2:240/5853"},
  };
  int n = 1;
  for (const auto& c : cases) {
    write_file(host(std::to_string(n) + ".msg"), stored_message(foreign_header(), c.text));
    netmail::StoredMessage info;
    // Opening goes through the whole text for address kludges, since they may stand behind the
    // body, and then returns to its start. The read after it must therefore deliver the first
    // piece again.
    host::File f = netmail::netmail_open(ctx, dir, n, info);
    ASSERT_TRUE(f.is_open());
    EXPECT_STREQ(info.from_name, "Hans Meier");
    EXPECT_STREQ(info.to_name, "FileFix");
    EXPECT_STREQ(info.subject, "GEHEIM -R");
    EXPECT_EQ(info.attribute, 0x0103);
    EXPECT_EQ(core::format_address_domain(info.origin), c.origin) << n;
    EXPECT_EQ(core::format_address(info.destination), c.destination) << n;
    // The stream stands at the start of the text.
    std::string line;
    ASSERT_TRUE(netmail::netmail_read_line(line, netmail::kLineSize, f));
    // Compared up to the length read, because a long first line arrives as a piece of 499 bytes.
    EXPECT_EQ(line, c.text.substr(0, line.size()));
    ++n;
  }
  EXPECT_TRUE(messages.lines.empty()) << messages.all();
}

TEST_F(NetmailStore, OpenCutsNamesWithoutTerminator) {
  netmail::MsgHeaderBytes b{};
  std::memset(b.data(), 'A', 144);  // from, to and subject without any NUL
  // The file ends right after the 190-byte header. That is enough to open the message; the first
  // attempt to read a line then fails because no text follows.
  write_file(host("1.msg"), std::string(reinterpret_cast<const char*>(b.data()), b.size()));
  netmail::StoredMessage info;
  host::File f = netmail::netmail_open(ctx, dir, 1, info);
  ASSERT_TRUE(f.is_open());
  EXPECT_EQ(std::string(info.from_name), std::string(35, 'A'));
  EXPECT_EQ(std::string(info.to_name), std::string(35, 'A'));
  EXPECT_EQ(std::string(info.subject), std::string(71, 'A'));
  std::string line;
  EXPECT_FALSE(netmail::netmail_read_line(line, netmail::kLineSize, f));  // no text at all
}

TEST_F(NetmailStore, OpenReportsMissingAndShortFiles) {
  netmail::StoredMessage info;
  EXPECT_FALSE(netmail::netmail_open(ctx, dir, 4, info).is_open());
  // 100 bytes are less than a header, so the file opens but cannot be read as a message. The two
  // failures are told apart by their reports.
  write_file(host("5.msg"), std::string(100, 'x'));
  EXPECT_FALSE(netmail::netmail_open(ctx, dir, 5, info).is_open());
  ASSERT_EQ(messages.lines.size(), 2u);
  EXPECT_EQ(messages.lines[0].second,
            text::sformat("Kann \"%s4.msg\" nicht öffnen! Fehler Nr.1: %s."_cp, dir.c_str(),
                          core::error_text(1)));
  EXPECT_TRUE(messages.lines[1].second.starts_with(
      text::sformat("Kann \"%s5.msg\" nicht lesen! Fehler Nr.", dir.c_str())))
      << messages.lines[1].second;
}

TEST_F(NetmailStore, ReadLineEndsAfterCrOrLfAndKeepsNulBytes) {
  // The length 21 is given because the text contains a NUL, where a plain C string would end. The
  // literal is split after \x00 so that the "d" of "drei" is not read as a further hex digit.
  write_file(t / "text", std::string("eins\r\nzwei\n\x00"
                                     "drei\rvier",
                                     21));
  host::File f;
  ASSERT_TRUE(f.open(t.dos() + "text", "rb"));
  std::string line;
  std::vector<std::string> got;
  while (netmail::netmail_read_line(line, 4, f)) got.push_back(line);
  EXPECT_TRUE(line.empty());
  // A size of 4 allows three characters, as one place is kept back for a terminator. CR and LF
  // each end a piece on their own, so "eins\r\n" arrives as "ein", "s\r" and "\n".
  const std::vector<std::string> expected = {
      "ein", "s\r", "\n", "zwe", "i\n", std::string("\0dr", 3), "ei\r", "vie", "r"};
  EXPECT_EQ(got, expected);
  ASSERT_TRUE(f.seek(0));
  // A size of 0 or below leaves no room for text, so the call returns false although the stream
  // has data again.
  EXPECT_FALSE(netmail::netmail_read_line(line, 0, f));
  EXPECT_FALSE(netmail::netmail_read_line(line, -1, f));
}

// ---- attributes and deleting ----

TEST_F(NetmailStore, SetAttributeChangesOnlyTheAttributeBytes) {
  std::string original;
  // Neighbouring bytes differ in this pattern, so a changed or shifted byte outside the attribute
  // shows up.
  for (int i = 0; i < 300; ++i) original += static_cast<char>((i * 37 + 11) & 0xFF);
  original[186] = 0x01;  // Private
  original[187] = 0x01;  // Local
  write_file(host("9.msg"), original);

  // The steps build on each other, since the file is not restored in between: 0x0101 with
  // Kill/Sent becomes 0x0181, adding Received gives 0x0185, and clearing Private gives 0x0184.
  // Setting a bit that is already set, or clearing one that is not, changes nothing.
  struct Step {
    uint16_t bits;
    bool set;
    uint16_t after;
  } steps[] = {
      {netmail::kAttrKillSent, true, 0x0181},
      {netmail::kAttrReceived | netmail::kAttrKillSent, true, 0x0185},
      {netmail::kAttrPrivate, false, 0x0184},
      {0x8000, false, 0x0184},  // clearing a bit that is not set
      {0xFFFF, true, 0xFFFF},
      {0xFFFF, false, 0x0000},
  };
  for (const auto& s : steps) {
    ASSERT_EQ(netmail::netmail_set_attribute(ctx, dir, 9, s.bits, s.set), 0);
    std::string now = read_file(host("9.msg"));
    ASSERT_EQ(now.size(), original.size());
    for (std::size_t i = 0; i < now.size(); ++i) {
      if (i != 186 && i != 187) {
        ASSERT_EQ(now[i], original[i]) << "byte " << i;
      }
    }
    EXPECT_EQ(static_cast<unsigned char>(now[186]) | static_cast<unsigned char>(now[187]) << 8,
              s.after);
  }
  EXPECT_TRUE(messages.lines.empty());
}

TEST_F(NetmailStore, SetAttributeReportsMissingAndShortMessages) {
  EXPECT_EQ(netmail::netmail_set_attribute(ctx, dir, 3, netmail::kAttrReceived, true), 1);
  // One byte short of a full header. The call must fail without touching the file, even though the
  // attribute bytes at 186 and 187 would be there.
  write_file(host("4.msg"), std::string(189, 'x'));
  EXPECT_EQ(netmail::netmail_set_attribute(ctx, dir, 4, netmail::kAttrReceived, true), 1);
  EXPECT_EQ(read_file(host("4.msg")), std::string(189, 'x'));
  ASSERT_EQ(messages.lines.size(), 2u);
  EXPECT_NE(messages.lines[0].second.find("3.msg\" nicht öffnen!"_cp), std::string::npos);
  EXPECT_NE(messages.lines[1].second.find("4.msg\" nicht lesen!"), std::string::npos);
}

// ---- the robot's messages ----

TEST(UserMessageAttributes, FollowTheMessageModeAndTheKillOption) {
  // Private and Local, 0x0101, are the base of every row. Crash adds 0x0002, Hold 0x0200 and the
  // kill option 0x0080. Direct has no attribute bit and goes into the FLAGS kludge instead. Mail
  // flags that do not concern the message mode, such as kMailCompressTics, have no effect.
  struct Case {
    uint16_t mail_flags;
    bool kill;
    uint16_t attribute;
    uint16_t kludge_flags;
  } cases[] = {
      {core::kMailNormal, false, 0x0101, 0},
      {core::kMailNormal | core::kMailCompressTics | core::kMailFsc75, true, 0x0181, 0},
      {core::kMailDirect, false, 0x0101, netmail::kFlagDir},
      {core::kMailHold | core::kMailLinkNewAreas, false, 0x0301, 0},
      {core::kMailCrash, true, 0x0183, 0},
      {0, false, 0x0101, 0},
  };
  for (const auto& c : cases) {
    core::SystemConfig config;
    config.options = c.kill ? core::kKillMailsFromRobot : 0;
    core::UserRecord user;
    user.mail_flags = c.mail_flags;
    auto a = netmail::user_message_attributes(config, user);
    EXPECT_EQ(a.attribute, c.attribute) << c.mail_flags;
    EXPECT_EQ(a.kludge_flags, c.kludge_flags) << c.mail_flags;
  }
}

TEST_F(NetmailStore, RobotMessageComesFromTheAkaOfTheDestinationsZone) {
  EXPECT_EQ(netmail::robot_sender_name(), "Tambrelux V0.76.\xe1 286/DOS");
  // The destination lies in zone 1 and the main address in zone 2, so this address must become the
  // sender.
  ctx.config.aka[0] = addr("1:105/500");
  ctx.config.max_message_size = 0;
  // The first text is not measured: 6000 bytes stay in one message.
  std::string first(6000, 'r');
  auto m = netmail::robot_netmail(ctx, "Hans Meier", "Antwort", addr("1:105/42.3"), 0x0181,
                                  netmail::kFlagDir, true, "%s", first.c_str());
  // The pointer stays valid although the message was closed at once, so the caller can still read
  // the number.
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->number, 2);
  EXPECT_EQ(names(), std::vector<std::string>{"2.msg"});
  std::string bytes = read_file(host("2.msg"));
  netmail::MsgHeader h;
  netmail::decode_header(reinterpret_cast<const unsigned char*>(bytes.data()), h);
  EXPECT_EQ(std::string(h.from_name), netmail::robot_sender_name());
  EXPECT_STREQ(h.to_name, "Hans Meier");
  EXPECT_STREQ(h.subject, "Antwort");
  EXPECT_EQ(h.orig_zone, 1);
  EXPECT_EQ(h.orig_net, 105);
  EXPECT_EQ(h.orig_node, 500);
  EXPECT_EQ(h.attribute, 0x0181);
  std::string body = body_of("2.msg");
  EXPECT_TRUE(body.starts_with("\001INTL 1:105/42 1:105/500\r\001TOPT 3\r")) << body;
  EXPECT_TRUE(body.ends_with("\001FLAGS DIR\r" + first));
  // A closed message takes no more text.
  EXPECT_LT(netmail::netmail_printf(ctx, m, "mehr"), 0);
  // Closing a message that is already closed returns its number again instead of an error.
  EXPECT_EQ(netmail::netmail_close(ctx, m), 2);
}

TEST_F(NetmailStore, RobotMessageKeptOpenGrowsAndSplitsThroughPrintf) {
  // With false the message stays open after its first text, so it has no name yet and takes more
  // text through netmail_printf.
  auto m = netmail::robot_netmail(ctx, "Hans Meier", "Antwort", addr("2:240/100"), 0x0101, 0, false,
                                  "Kopf %d\r\n", 1);
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(file_exists(host("2.msg")));
  // 50 lines of 102 bytes make 5100 bytes, enough to pass the 4000-byte limit once but not twice,
  // hence two files.
  for (int i = 0; i < 50; ++i) netmail::netmail_printf(ctx, m, "%0100d\r\n", i);
  EXPECT_EQ(netmail::netmail_close(ctx, m), 3);
  EXPECT_EQ(names(), (std::vector<std::string>{"2.msg", "3.msg"}));
  EXPECT_NE(body_of("2.msg").find("\rKopf 1\r\n"), std::string::npos);
  EXPECT_NE(body_of("3.msg").find("Teil (2) ***"), std::string::npos);
}

TEST_F(NetmailStore, RobotMessageIntoAMissingDirectoryFails) {
  core::set_field(ctx.config.netmail_path, t.dos() + "fehlt\\");
  EXPECT_EQ(netmail::robot_netmail(ctx, "x", "y", addr("2:240/1"), 0, 0, true, "z"), nullptr);
  // The listing fails first, then the robot names the directory it could not write to.
  ASSERT_EQ(messages.lines.size(), 2u);
  EXPECT_EQ(messages.lines[0].second, messages.lines[1].second);
  EXPECT_NE(messages.lines[1].second.find("fehlt\\\" nicht öffnen!"_cp), std::string::npos);
}

}  // namespace
