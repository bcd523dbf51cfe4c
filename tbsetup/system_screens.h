// The dialogs of the System pull-down: they edit the configuration record in place; changes are
// found by the snapshot comparison and written by the save.
#pragma once

#include "tbsetup/setup.h"

namespace tbsetup {

inline constexpr int kHelpAddresses = 101;
inline constexpr int kHelpDomains = 102;
inline constexpr int kHelpFileNames = 103;
inline constexpr int kHelpPaths = 104;
inline constexpr int kHelpRepack = 105;
inline constexpr int kHelpRepackTable = 106;
inline constexpr int kHelpRepackRow = 107;
inline constexpr int kHelpPackerTable = 108;
inline constexpr int kHelpPacker = 109;
inline constexpr int kHelpOptions = 110;
inline constexpr int kHelpMisc = 111;
inline constexpr int kHelpLinux = 112;

// The change question of the editors.
extern const char* const kSaveChangesMarkup;

// Each returns 0, or 1 when the dialog could not be built. The dialogs opened from the pull-down
// are placed relative to the current item.
int address_menu(Setup& st);
int domains_menu(Setup& st);
int filename_menu(Setup& st);
int path_menu(Setup& st);
int repack_menu(Setup& st);
int edit_repack_msgs(Setup& st);
int edit_repack_func(Setup& st, core::RepackErrorEntry& row);
int packers_menu(Setup& st);
int edit_packers_func(Setup& st, core::PackerEntry& row);
int options_menu(Setup& st);
int misc_menu(Setup& st);
// The Linux extension of the configuration: the BinkleyTerm-style outbound and its zone, how long
// a TIC waits for its file and how long a run waits for the work directory.
int linux_menu(Setup& st);

// The waiting time suggested for TICs when the outbound is first switched on.
inline constexpr uint16_t kSuggestedTicWaitHours = 24;

// The check of file and directory fields: an empty text or one whose directory exists passes;
// otherwise the operator may create the directory with Space. 0 accepts the text.
int check_path(Setup& st, const char* text);

// Address completion of the address fields: the parts the text leaves out come from the own
// address that would be presented to the address it names. Always accepts.
int complete_address(const core::SystemConfig& config, char* text, int max_length);

// The row orders after an edit: domains by first zone, repack errors by level, packers by
// extension; unused rows last.
void sort_domains(core::SystemConfig& config);
void sort_repack_errors(core::SystemConfig& config);
void sort_packers(core::SystemConfig& config);

}  // namespace tbsetup
