// tambrl: the batch program. Its commands are registered here as they are built.
#include "tambrl/frontend/startup.h"

int main(int argc, char** argv) {
  frontend::CommandTable commands;  // TOSS, SCAN, HATCH, NOTIFY, NEWFILEHATCH, CLEAN: not yet
  return frontend::tambrl_main(argc, argv, commands);
}
