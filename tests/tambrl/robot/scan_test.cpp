// The grammar pieces of a request: the operation of an area line, the subject options and the
// command words of "%" lines.
#include "tambrl/robot/scan.h"

#include <gtest/gtest.h>

#include "tambrl/robot/robot_commands.h"

namespace robot {
namespace {

// Table-driven checks of the text functions that take a request apart: the operation of an area
// line, the hyphenated subject options and the "%" command lines. split_request_op and
// parse_robot_command return their decision and leave the remainder in the string passed in, so
// those loops hand over a fresh copy of each line and check both results. Subjects take two steps,
// first cut into pieces, then each piece mapped to a command. The tests share no state.
TEST(SplitRequestOp, LeadingCharacterChoosesTheOperation) {
  struct Case {
    const char* line;
    char op;
    const char* rest;
  };
  // Only one leading character is taken, so "--X" gives '-' and leaves "-X". Without an operator
  // in front, as in "*NODE*" or the empty line, the operation is '+' and the text stays whole.
  for (const Case& c :
       {Case{"+ALLFILES", '+', "ALLFILES"}, Case{"-ALLFILES", '-', "ALLFILES"},
        Case{"=ALLFILES,R=10", '=', "ALLFILES,R=10"}, Case{"ALLFILES", '+', "ALLFILES"},
        Case{"--X", '-', "-X"}, Case{"", '+', ""}, Case{"*NODE*", '+', "*NODE*"}}) {
    std::string line = c.line;
    EXPECT_EQ(split_request_op(line), c.op) << c.line;
    EXPECT_EQ(line, c.rest) << c.line;
  }
}

TEST(SubjectOptions, PiecesAreSplitAtHyphensWithBlanksKept) {
  EXPECT_EQ(subject_pieces("-q -l"), (std::vector<std::string>{"q ", "l"}));
  // Empty pieces between neighbouring hyphens are dropped, but a piece holding only a blank
  // survives, as the " -x" case shows.
  EXPECT_EQ(subject_pieces("--R--"), (std::vector<std::string>{"R"}));
  EXPECT_EQ(subject_pieces(""), std::vector<std::string>{});
  EXPECT_EQ(subject_pieces("q"), (std::vector<std::string>{"q"}));
  EXPECT_EQ(subject_pieces(" -x"), (std::vector<std::string>{" ", "x"}));
}

TEST(SubjectOptions, FirstLetterNamesTheCommand) {
  const std::pair<const char*, RobotCommand> cases[] = {
      {"q", RobotCommand::kQuery},    {"List", RobotCommand::kList},
      {"u", RobotCommand::kUnlinked}, {"h", RobotCommand::kHelp},
      {"i ", RobotCommand::kInfo},    {"s", RobotCommand::kStatement},
      {"P", RobotCommand::kPause},    {"rescan", RobotCommand::kRescan},
      {"x", RobotCommand::kInvalid},  {" q", RobotCommand::kInvalid},
      {"", RobotCommand::kInvalid},   {"t", RobotCommand::kInvalid},  // %STATISTICS has no letter
  };
  // The first character decides and nothing is trimmed: "i " is still kInfo, while " q" starts
  // with a blank and is invalid.
  for (const auto& [piece, command] : cases) {
    EXPECT_EQ(subject_option_command(piece), command) << '"' << piece << '"';
  }
}

TEST(RobotNames, EightNamesWithoutRegardToCase) {
  for (const char* name :
       {"Tambrelux", "tambrl", "FILESCAN", "filemgr", "FileFix", "raid", "AllFix", "tick"}) {
    EXPECT_TRUE(is_robot_name(name)) << name;
  }
  // The whole name must match, so a trailing blank or an added version makes it a stranger.
  for (const char* name : {"Sysop", "AreaFix", "TAMBRL ", "", "Tambrelux V0.76"}) {
    EXPECT_FALSE(is_robot_name(name)) << name;
  }
}

TEST(ParseRobotCommand, WordsArgumentsAndInvalidWords) {
  struct Case {
    const char* line;
    RobotCommand command;
    const char* after;
  };
  const Case cases[] = {
      {"%QUERY", RobotCommand::kQuery, ""},
      {"%list", RobotCommand::kList, ""},
      {"%AVAIL", RobotCommand::kList, ""},
      {"%Unlinked", RobotCommand::kUnlinked, ""},
      {"%HELP me", RobotCommand::kHelp, ""},
      {"%INFO", RobotCommand::kInfo, ""},
      {"%STATEMENT", RobotCommand::kStatement, ""},
      {"%STATISTICS", RobotCommand::kStatistics, ""},
      {"%RESCAN", RobotCommand::kRescan, ""},
      {"%PAUSE", RobotCommand::kPause, ""},
      {"%RESUME", RobotCommand::kResume, ""},
      {"%PWD geheimwort", RobotCommand::kPwd, "geheimwort"},
      {"%PWD", RobotCommand::kPwd, ""},
      {"%pwd   neu  alt", RobotCommand::kPwd, "neu"},
      {"%TIC ON", RobotCommand::kTic, "ON"},
      {"%NOTIFY off", RobotCommand::kNotify, "off"},
      {"%COMPRESS TIC=ON FILES=ON", RobotCommand::kCompress, "TIC=ON"},
      {"%COMPRESS PACKER=zip", RobotCommand::kCompress, "PACKER=zip"},
      {"%LISTING", RobotCommand::kInvalid, "%LISTING"},
      {"%LIST-ALL now", RobotCommand::kInvalid, "%LIST-ALL"},
      {"%", RobotCommand::kInvalid, "%"},
      {"%PWD\tneu", RobotCommand::kInvalid, "%PWD\tneu"},  // only a blank ends the word
  };
  for (const Case& c : cases) {
    // A command that takes an argument leaves only its first word, so "%pwd   neu  alt" leaves
    // "neu". "%HELP me" leaves nothing, and an invalid line leaves its first word with the "%".
    std::string line = c.line;
    EXPECT_EQ(parse_robot_command(line), c.command) << c.line;
    EXPECT_EQ(line, c.after) << c.line;
  }
}

}  // namespace
}  // namespace robot
