// A work directory for runs of the programs: the configuration with its defaults written into
// tambrl.cfg and the standard directories made.
#pragma once

#include <functional>
#include <string>

#include "core/config.h"
#include "core/config_ext.h"
#include "core/context.h"
#include "support/net_builder.h"
#include "support/test_dir.h"

namespace testing_support {

// Writes tambrl.cfg (the default record, changed by adjust) into the temporary directory and
// makes the directories it names.
void write_work_config(const TempDir& dir,
                       const std::function<void(core::SystemConfig&)>& adjust = nullptr);

// Changes the configuration record and its Linux extension block in the tambrl.cfg of the
// directory.
void edit_config(const TempDir& dir,
                 const std::function<void(core::SystemConfig&, core::ConfigExtension&)>& edit);

}  // namespace testing_support
