// Failures are reported where they happen with one of the shared German formats, the error
// number and its text; the caller only sees the failure result.
#pragma once

#include <string>

#include "core/context.h"

namespace core {

// The shared formats (code page 437).
extern const char* const kCannotOpen;    // "Kann \"%s\" nicht öffnen! Fehler Nr.%i: %s."
extern const char* const kCannotRead;    // "Kann \"%s\" nicht lesen! ..."
extern const char* const kCannotWrite;   // "Kann \"%s\" nicht schreiben! ..."
extern const char* const kCannotCreate;  // "Kann \"%s\" nicht erzeugen! ..."
extern const char* const kCannotDelete;  // "Kann \"%s\" nicht löschen! ..."
extern const char* const kCannotMove;    // "Kann \"%s\" nicht verschieben! ..."
extern const char* const kCannotCopy;    // "Kann \"%s\" nicht nach \"%s\" kopieren! ..."
extern const char* const kPathError;     // "%s \"%s\": Fehler Nr.%i: %s."
extern const char* const kObjectError;   // "\"%s\": Fehler Nr.%i: %s."
extern const char* const kOutOfMemory;   // "%s: Zu wenig Speicher!"
extern const char* const kWorkPathLabel; // "Arbeitspfad aus Environment"
// "Ignoriere \"%s\": kein normales File!": a link, FIFO, device or directory under the name of a
// TIC, a bundle or a message, which is never read, unpacked or moved.
extern const char* const kNotRegular;

// The German text of an error number. For a number outside 0..39 the text is "Unknown error" and
// the error number itself becomes 9.
const char* error_text(int number);

// The current error number and its text, evaluated in this order (error_text may correct the
// number), ready for the shared formats.
struct ErrorInfo {
  int number;
  const char* text;
};
ErrorInfo current_error();

// Formats the message (cut to 255 characters) and logs it at level 0 as plain text.
void report_error(Context& ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Reports a failure of an operation on one path with a shared format and the current error:
// report_path_error(ctx, kCannotOpen, path).
void report_path_error(Context& ctx, const char* format, std::string_view path);

// Logs the message (if any, cut to 255 characters) at level 0, closes the log with its run-time
// summary and ends the process with the exit code.
[[noreturn]] void exit_program(Context& ctx, int code, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void exit_program(Context& ctx, int code);

}  // namespace core
