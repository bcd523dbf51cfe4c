// The system's error number: set by every failing host call, mapped from errno onto the numbers
// of the German error table (1 "Datei oder Verzeichnis existiert nicht", 12 "Kein Speicherplatz
// auf Laufwerk", 36 "Gerät existiert nicht", ...).
#pragma once

namespace host {

int error_number();
void set_error_number(int number);
// The table number for an errno value; 0 ("Interner Fehler") for one without a counterpart.
int error_from_errno(int e);
// Sets the error number from errno as it stands now.
void set_error_from_errno();

}  // namespace host
