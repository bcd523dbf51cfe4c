/*
 * Turns the host's current error number into a German text, formats messages for the log and ends
 * the process. Messages are formatted, cut to their greatest length and handed to log_text at
 * level 0. The path variant fetches number and text first and passes them on as arguments. Both
 * ways of exiting meet in the exit_program without a message, which closes the reporter before it
 * flushes the output and leaves.
 */
#include "core/errors.h"

#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/error.h"
#include "platform/text.h"

namespace core {

// The arguments must follow the order of the placeholders: path, number as int, text. Only formats
// with exactly one path fit report_path_error; kCannotCopy needs two, and kPathError a further
// text in front.
const char* const kCannotOpen = "Kann \"%s\" nicht öffnen! Fehler Nr.%i: %s."_cp;
const char* const kCannotRead = "Kann \"%s\" nicht lesen! Fehler Nr.%i: %s."_cp;
const char* const kCannotWrite = "Kann \"%s\" nicht schreiben! Fehler Nr.%i: %s."_cp;
const char* const kCannotCreate = "Kann \"%s\" nicht erzeugen! Fehler Nr.%i: %s."_cp;
const char* const kCannotDelete = "Kann \"%s\" nicht löschen! Fehler Nr.%i: %s."_cp;
const char* const kCannotMove = "Kann \"%s\" nicht verschieben! Fehler Nr.%i: %s."_cp;
const char* const kCannotCopy = "Kann \"%s\" nicht nach \"%s\" kopieren! Fehler Nr.%i: %s."_cp;
const char* const kPathError = "%s \"%s\": Fehler Nr.%i: %s."_cp;
const char* const kObjectError = "\"%s\": Fehler Nr.%i: %s."_cp;
const char* const kOutOfMemory = "%s: Zu wenig Speicher!"_cp;
const char* const kWorkPathLabel = "Arbeitspfad aus Environment"_cp;
const char* const kNotRegular = "Ignoriere \"%s\": kein normales File!";

namespace {

// The index is the error number, so the order is fixed: 5 gives "Nicht genug Speicher", 23 "Kein
// Verzeichnis".
const char* const kErrorTexts[] = {
    "Interner Fehler"_cp,
    "Datei oder Verzeichnis existiert nicht"_cp,
    "Argumentenliste zu lang"_cp,
    "Ungültiges EXE Format"_cp,
    "Ungültige Filenummer"_cp,
    "Nicht genug Speicher"_cp,
    "Zugriff verweigert"_cp,
    "Datei existiert bereits"_cp,
    "Geräte kreuzverbunden"_cp,
    "Ungültiges Argument"_cp,
    "Überlauf der Dateitabelle"_cp,
    "Zu viele offene Dateien"_cp,
    "Kein Speicherplatz auf Laufwerk"_cp,
    "Argument zu groß"_cp,
    "Ergebnis zu groß"_cp,
    "Ressource könnte sich aufhängen"_cp,
    "Interrupt"_cp,
    "Childprozess existiert nicht"_cp,
    "Resource nicht verfügbar, bitte Versuch wiederholen"_cp,
    "Gerät oder Resource nicht frei"_cp,
    "File zu groß"_cp,
    "I/O Fehler"_cp,
    "Ist ein Verzeichnis"_cp,
    "Kein Verzeichnis"_cp,
    "Zu viele Links"_cp,
    "Block-Gerät notwendig"_cp,
    "Kein Zeichenausgabe-Paket"_cp,
    "Gerät oder Adresse nicht bekannt"_cp,
    "Nicht Eigentümer"_cp,
    "Broken pipe"_cp,
    "Nur-lese Dateisystem"_cp,
    "Illegale Suchoperation"_cp,
    "Prozess existiert nicht"_cp,
    "Textdatei belegt"_cp,
    "Ungültige Adresse"_cp,
    "Name zu lang"_cp,
    "Gerät existiert nicht"_cp,
    "Keine Sperren im System verfügbar"_cp,
    "Unbekannter Systemaufruf"_cp,
    "Verzeichnis nicht leer"_cp,
};
constexpr int kErrorCount = sizeof kErrorTexts / sizeof kErrorTexts[0];
// Stops the build when an entry is added or lost; a swapped pair would go unnoticed.
static_assert(kErrorCount == 40);

constexpr std::size_t kMaxMessage = 255;

std::string cut_message(std::string s) {
  if (s.size() > kMaxMessage) s.resize(kMaxMessage);
  return s;
}

}  // namespace

const char* error_text(int number) {
  if (number < 0 || number >= kErrorCount) {
    host::set_error_number(9);
    return "Unknown error";
  }
  return kErrorTexts[number];
}

ErrorInfo current_error() {
  // The text comes first because error_text may set the number to 9. With 57 as the current number
  // the result is 9 and "Unknown error", not 57.
  const char* t = error_text(host::error_number());
  return ErrorInfo{host::error_number(), t};
}

void report_error(Context& ctx, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = cut_message(text::vsformat_shown(format, ap));
  va_end(ap);
  log_text(ctx, 0, s);
}

void report_path_error(Context& ctx, const char* format, std::string_view path) {
  // Taken before anything else runs, so that no later call can change the number to be reported.
  ErrorInfo e = current_error();
  // The view need not end in a zero byte, which "%s" requires.
  std::string p(path);
  report_error(ctx, format, p.c_str(), e.number, e.text);
}

void exit_program(Context& ctx, int code, const char* format, ...) {
  if (format && *format) {
    va_list ap;
    va_start(ap, format);
    std::string s = cut_message(text::vsformat_shown(format, ap));
    va_end(ap);
    log_text(ctx, 0, s);
  }
  exit_program(ctx, code);
}

void exit_program(Context& ctx, int code) {
  if (ctx.reporter) ctx.reporter->close();
  // A run that failed somewhere does not end with 0; a code other than 0 is kept.
  if (code == 0 && ctx.run_failed) code = 2;
  console::flush();
  std::fflush(nullptr);
  // std::exit does not unwind the stack, so destructors of the callers' local objects do not run.
  std::exit(code);
}

}  // namespace core
