/*
 * Recognises the command word of a request line, cuts out its argument and carries the command out
 * for one user. parse_robot_command comes first, because it rewrites the line into the text that
 * run_robot_command expects. Report commands send messages of their own; the others answer through
 * reply_printf or set the rescan switch in the request. Settings are changed only in the user
 * record that was passed in, so the caller has to store it for them to last.
 */
#include "tambrl/robot/robot_commands.h"

#include "core/address.h"
#include "core/fields.h"
#include "platform/text.h"
#include "tambrl/robot/reports.h"

namespace robot {

namespace {

// Several words may lead to one command, as %LIST and %AVAIL do. The whole word is compared,
// percent sign included, so no entry can hide a longer one.
struct CommandWord {
  const char* word;
  RobotCommand command;
};

const CommandWord kCommandWords[] = {
    {"%QUERY", RobotCommand::kQuery},
    {"%LIST", RobotCommand::kList},
    {"%AVAIL", RobotCommand::kList},
    {"%UNLINKED", RobotCommand::kUnlinked},
    {"%HELP", RobotCommand::kHelp},
    {"%INFO", RobotCommand::kInfo},
    {"%STATEMENT", RobotCommand::kStatement},
    {"%STATISTICS", RobotCommand::kStatistics},
    {"%RESCAN", RobotCommand::kRescan},
    {"%PAUSE", RobotCommand::kPause},
    {"%RESUME", RobotCommand::kResume},
    {"%PWD", RobotCommand::kPwd},
    {"%TIC", RobotCommand::kTic},
    {"%COMPRESS", RobotCommand::kCompress},
    {"%NOTIFY", RobotCommand::kNotify},
};

// For a command not named here parse_robot_command throws away whatever follows the word. A new
// command with a parameter must be added here as well as to the table.
bool takes_argument(RobotCommand c) {
  return c == RobotCommand::kPwd || c == RobotCommand::kTic || c == RobotCommand::kCompress ||
         c == RobotCommand::kNotify;
}

// A longer new password is cut to this length, not refused.
constexpr std::size_t kPasswordLength = 8;
constexpr std::size_t kPackerLength = 3;

// The name and first address of the user for the log lines.
struct Who {
  // Owned copies, so the pointers from c_str() stay good for as long as the object lives.
  std::string name;
  std::string address;
  explicit Who(const core::UserRecord& user)
      : name(core::field_text(user.user_name)), address(core::format_address(user.address())) {}
};

// The word comes without its percent sign: in the format "%%" gives the sign and "%s" the word, so
// "PAUSE" appears as "%PAUSE".
void not_authorised(core::Context& ctx, Request& request, const char* word) {
  reply_printf(ctx, request,
               " >   Du bis nicht autorisiert um das \"%%%s\" Kommando zu benutzen.\r\n", word);
}

// %TIC and %NOTIFY: ON switches the flag on, OFF off; every argument is answered with the state.
void switch_command(core::Context& ctx, Request& request, core::UserRecord& user,
                    const std::string& argument, uint16_t right, const char* right_word,
                    uint16_t flag, const char* log_format, const char* state_format) {
  // The right is tested before anything else, so a user without it is not told the state either.
  if (!(user.user_flags & right)) {
    not_authorised(ctx, request, right_word);
    return;
  }
  const Who who(user);
  const bool on = user.user_flags & flag;
  // "on" holds the state before the command, so a repeated ON changes and logs nothing. An empty
  // or unknown argument passes both branches and just asks for the state.
  if (text::equal_nocase(argument, "ON") && !on) {
    core::log_msg(ctx, 0, log_format, "an", who.name.c_str(), who.address.c_str());
    user.user_flags |= flag;
  } else if (text::equal_nocase(argument, "OFF") && on) {
    core::log_msg(ctx, 0, log_format, "aus", who.name.c_str(), who.address.c_str());
    user.user_flags &= static_cast<uint16_t>(~flag);
  }
  reply_printf(ctx, request, state_format, (user.user_flags & flag) ? "an" : "aus");
}

// One compression switch of %COMPRESS: nothing when it is already in the wanted state.
void compress_switch(core::Context& ctx, Request& request, core::UserRecord& user, uint16_t bit,
                     bool on, const char* log_format, const char* reply_format) {
  // This return also skips the reply. As compress_command has recognised the parameter by then,
  // asking for a state that already holds gets no answer at all.
  if (static_cast<bool>(user.mail_flags & bit) == on) return;
  const Who who(user);
  const char* word = on ? "an" : "aus";
  core::log_msg(ctx, 0, log_format, word, who.name.c_str(), who.address.c_str());
  if (on) {
    user.mail_flags |= bit;
  } else {
    // The complement is computed as an int and cast back to 16 bits; it clears this one bit and
    // keeps the others.
    user.mail_flags &= static_cast<uint16_t>(~bit);
  }
  const std::string packer(core::field_text(user.tic_packer));
  reply_printf(ctx, request, reply_format, word, packer.c_str());
}

}  // namespace

RobotCommand parse_robot_command(std::string& line) {
  const std::size_t blank = line.find(' ');
  // Without a blank the position is npos and the word is the whole line. A line that begins with a
  // blank gives an empty word, which matches no command.
  const std::string word = line.substr(0, blank);
  RobotCommand command = RobotCommand::kInvalid;
  for (const CommandWord& w : kCommandWords) {
    if (text::equal_nocase(word, w.word)) {
      command = w.command;
      break;
    }
  }
  if (command == RobotCommand::kInvalid) {
    // The word stays in the line, since the reply to an invalid command quotes it.
    line = word;
  } else if (takes_argument(command) && blank != std::string::npos) {
    // Only the first word after the command is kept. In "%PWD  neu alt" the blank is at 4, the
    // argument starts at 6 and ends before 9, which leaves "neu". If no further blank follows, the
    // count is larger than the rest and substr stops at the end of the line.
    const std::size_t start = line.find_first_not_of(' ', blank);
    line = start == std::string::npos ? std::string()
                                      : line.substr(start, line.find(' ', start) - start);
  } else {
    line.clear();
  }
  return command;
}

void compress_command(core::Context& ctx, Request& request, core::UserRecord& user,
                      std::string_view argument) {
  // The upper-case copy is only for recognising the parameter; the packer name is taken from the
  // argument as it was written.
  const std::string upper = text::to_upper(argument);
  bool known = false;

  const char* const tic_log = "Schalte TICs packen aus %s für %s (%s)."_cp;
  const char* const tic_reply = " >   TIC Kompression jetzt %s, verwendeter Packer: \"%s\".\r\n";
  // A bare "TIC" means the same as "TIC=ON", and "FILES" below works alike.
  if (upper == "TIC=ON" || upper == "TIC") {
    compress_switch(ctx, request, user, core::kMailCompressTics, true, tic_log, tic_reply);
    known = true;
  } else if (upper == "TIC=OFF") {
    compress_switch(ctx, request, user, core::kMailCompressTics, false, tic_log, tic_reply);
    known = true;
  }

  const char* const files_log = "Schalte komprimierte Dateien %s für %s (%s)."_cp;
  const char* const files_reply =
      " >   Datei Kompression jetzt %s, verwendeter Packer: \"%s\".\r\n";
  if (upper == "FILES=ON" || upper == "FILES") {
    compress_switch(ctx, request, user, core::kMailCompressFiles, true, files_log, files_reply);
    known = true;
  } else if (upper == "FILES=OFF") {
    compress_switch(ctx, request, user, core::kMailCompressFiles, false, files_log, files_reply);
    known = true;
  }

  if (upper.starts_with("PACKER=")) {
    known = true;
    // "PACKER=" has 7 characters, so the name begins at index 7. It may be empty.
    const std::string name(argument.substr(7));
    const Who who(user);
    core::log_msg(ctx, 0, "Verwende Userpacker \"%s\" für %s (%s)."_cp, name.c_str(),
                  who.name.c_str(), who.address.c_str());
    bool found = false;
    for (const core::PackerEntry& row : ctx.config.packers) {
      const std::string_view extension = core::field_text(row.extension);
      // An empty extension ends the table. As the test stands before the comparison, an empty name
      // can never match and gets the reply for an unknown packer.
      if (extension.empty()) break;
      if (text::equal_nocase(extension, name)) {
        found = true;
        break;
      }
    }
    if (found) {
      // Stored in the spelling of the request and cut to kPackerLength. The field is read back for
      // the reply, which so shows what is really set.
      core::set_field(user.tic_packer, std::string_view(name).substr(0, kPackerLength));
      const std::string packer(core::field_text(user.tic_packer));
      reply_printf(ctx, request, " >   Verwendeter Packer jetzt \"%s\".\r\n", packer.c_str());
    } else {
      const std::string packer(core::field_text(user.tic_packer));
      reply_printf(ctx, request, " >   Unbekannter Packer \"%s\", verwende weiterhin \"%s\".\r\n",
                   name.c_str(), packer.c_str());
    }
  }

  if (!known) {
    const std::string shown(argument);
    reply_printf(ctx, request, "Ungültiger %%COMPRESS Parameter \"%s\" ignoriert.\r\n"_cp,
                 shown.c_str());
  }
}

// The result is 0 for every command; a report that fails does not change it. The text matters only
// to the commands with an argument and to kInvalid.
int run_robot_command(core::Context& ctx, core::UserRecord& user, const std::string& text,
                      RobotCommand command, Request& request) {
  switch (command) {
    // Reports go out as messages of their own; the reply gets nothing.
    case RobotCommand::kQuery:
      send_query(ctx, user);
      break;
    case RobotCommand::kList:
      send_list(ctx, user);
      break;
    case RobotCommand::kUnlinked:
      send_unlinked(ctx, user);
      break;
    case RobotCommand::kHelp:
      send_help(ctx, user);
      break;
    case RobotCommand::kInfo:
      send_status(ctx, user, false);
      break;
    case RobotCommand::kStatement:
      send_statement(ctx, user);
      break;
    case RobotCommand::kStatistics:
      send_statistics(ctx, user);
      break;

    case RobotCommand::kRescan:
      if (user.user_flags & core::kUserCmdRescan) {
        request.rescan_requested = true;
      } else {
        not_authorised(ctx, request, "RESCAN");
        // Takes back a rescan that was asked for earlier in the same request.
        request.rescan_requested = false;
      }
      break;

    case RobotCommand::kPause:
      // A system that has the right but is already inactive gets no reply.
      if (!(user.user_flags & core::kUserCmdPause)) {
        not_authorised(ctx, request, "PAUSE");
      } else if (user.user_flags & core::kUserActive) {
        const Who who(user);
        core::log_msg(ctx, 0, "Schalte %s (%s) inaktiv.", who.name.c_str(), who.address.c_str());
        // The text goes through "%s" because it contains "%RESUME", which would be read as a
        // conversion in a format.
        reply_printf(ctx, request, "%s",
                     " >   Dein System wurde inaktiv geschaltet. Verwende \"%RESUME\" zum "
                     "Reaktivieren.\r\n");
        user.user_flags &= static_cast<uint16_t>(~core::kUserActive);
      }
      break;

    case RobotCommand::kResume:
      // No right is needed to become active again, so a paused system can undo its own %PAUSE. An
      // active one gets no reply.
      if (!(user.user_flags & core::kUserActive)) {
        const Who who(user);
        core::log_msg(ctx, 0, "Schalte %s (%s) aktiv.", who.name.c_str(), who.address.c_str());
        reply_printf(ctx, request, " >   Dein System wurde aktiv geschaltet.\r\n");
        user.user_flags |= core::kUserActive;
      }
      break;

    case RobotCommand::kPwd: {
      if (!(user.user_flags & core::kUserCmdPwd)) {
        not_authorised(ctx, request, "PWD");
        break;
      }
      // Cut first and then put into upper case: "geheim2024" becomes "GEHEIM20". The reply quotes
      // this form, which is the one stored.
      const std::string password =
          text::to_upper(std::string_view(text).substr(0, kPasswordLength));
      if (password.empty()) {
        // An empty password would let anyone who writes from the system's address give orders
        // in its name: the old password stays.
        reply_printf(ctx, request,
                     " >   Ein leeres Passwort ist nicht erlaubt, Dein Passwort bleibt "
                     "unveraendert.\r\n");
        break;
      }
      const Who who(user);
      // The new password never goes into the log.
      core::log_msg(ctx, 0, "Ändere Passwort von \"%s\" in %s (%s)."_cp, "", who.name.c_str(),
                    who.address.c_str());
      core::set_field(user.user_password, password);
      reply_printf(ctx, request, " >   Passwort in \"%s\" geaendert.\r\n", password.c_str());
      break;
    }

    case RobotCommand::kTic:
      switch_command(ctx, request, user, text, core::kUserCmdTic, "TIC", core::kUserTics,
                     "Schalte TICs %s für %s (%s)."_cp, " >   TICs sind %s.\r\n");
      break;

    case RobotCommand::kNotify:
      switch_command(ctx, request, user, text, core::kUserCmdNotify, "NOTIFY", core::kUserNotifys,
                     "Schalte Notifys %s für %s (%s)."_cp, " >   Notifys sind %s.\r\n");
      break;

    case RobotCommand::kCompress:
      if (user.user_flags & core::kUserCmdCompress) {
        compress_command(ctx, request, user, text);
      } else {
        not_authorised(ctx, request, "COMPRESS");
      }
      break;

    case RobotCommand::kInvalid:
      reply_printf(ctx, request, " >   Ungültiges Metakommando: \"%s\"\r\n"_cp, text.c_str());
      break;
  }
  return 0;
}

}  // namespace robot
