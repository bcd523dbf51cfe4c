// tambrl: the batch program. Its commands are registered here as they are built.
#include "tambrl/frontend/startup.h"
#include "tambrl/robot/notify.h"

int main(int argc, char** argv) {
  frontend::CommandTable commands;  // SCAN, HATCH, NEWFILEHATCH: not yet
  commands.handlers[frontend::kNotify] = robot::notify_command;
  return frontend::tambrl_main(argc, argv, commands);
}
