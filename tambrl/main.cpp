// tambrl: the batch program. Its commands are registered here as they are built.
#include "tambrl/commands/clean.h"
#include "tambrl/commands/hatch.h"
#include "tambrl/commands/newfilehatch.h"
#include "tambrl/frontend/startup.h"
#include "tambrl/robot/notify.h"
#include "tambrl/robot/scan.h"
#include "tambrl/toss/toss_driver.h"

int main(int argc, char** argv) {
  frontend::CommandTable commands;  // a command without a handler answers "nicht verfügbar"
  commands.handlers[frontend::kNotify] = robot::notify_command;
  commands.handlers[frontend::kScan] = robot::scan_command;
  commands.handlers[frontend::kToss] = toss::toss_command;
  commands.handlers[frontend::kClean] = commands::clean_command;
  commands.handlers[frontend::kHatch] = commands::hatch_command;
  commands.handlers[frontend::kNewFileHatch] = commands::newfilehatch_command;
  return frontend::tambrl_main(argc, argv, commands);
}
