/*
 * Starts the demo mode named by the first argument, or "windows" without one, and returns that
 * mode's result after stopping the ncurses backend it drew through.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "forms/demo/demo.h"
#include "forms/term/ncurses_backend.h"

namespace forms::demo {

namespace {

struct Entry {
  const char* name;
  ModeFn fn;
};

std::vector<Entry>& modes() {
  // A function-local static exists as soon as the first Mode constructor calls in, so registration
  // does not depend on the order in which source files initialise their globals.
  static std::vector<Entry> list;
  return list;
}

}  // namespace

Mode::Mode(const char* name, ModeFn fn) { modes().push_back(Entry{name, fn}); }

}  // namespace forms::demo

int main(int argc, char** argv) {
  using namespace forms;
  const char* wanted = argc > 1 ? argv[1] : "windows";
  demo::ModeFn fn = nullptr;
  for (const auto& m : demo::modes())
    if (std::strcmp(m.name, wanted) == 0) fn = m.fn;
  if (!fn) {
    std::fprintf(stderr, "forms_demo: unknown mode %s; modes:", wanted);
    for (const auto& m : demo::modes()) std::fprintf(stderr, " %s", m.name);
    std::fprintf(stderr, "\n");
    return 1;
  }
  NcursesBackend backend;
  std::string error;
  if (!backend.start(&error)) {
    std::fprintf(stderr, "forms_demo: %s\n", error.c_str());
    return 2;
  }
  Ui ui;
  ui.backend = &backend;
  int rc = fn(ui);
  backend.stop();
  return rc;
}
