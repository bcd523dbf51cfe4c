// Creating an area for a system: an area that cannot be made whole is not kept, and a name
// longer than an area record holds is refused, never cut.
#include <gtest/gtest.h>

#include "core/config.h"
#include "core/fields.h"
#include "core/lists.h"
#include "core/record_files.h"
#include "support/capture.h"
#include "support/test_dir.h"
#include "support/work_dir.h"
#include "tambrl/toss/import.h"

using namespace testing_support;

namespace {

struct CreateArea : ::testing::Test {
  TempDir t;
  CaptureReporter messages;
  core::Context ctx;
  core::GroupRecord group;
  core::UserRecord creator;
  CreateArea() {
    write_work_config(t);
    ctx.work_path = t.dos();
    ctx.reporter = &messages;
    core::config_defaults(ctx.config, t.dos());
    group.group_number = 1;
    core::set_field(group.default_path, t.dos() + "areas\\");
    ctx.groups = {group};
    creator.user_addresses[0] = core::NodeAddress{2, 2400, 20, 0};
    core::set_field(creator.user_name, "Anton Alpha");
    ctx.users = {creator};
    EXPECT_EQ(save_lists(ctx), 0);
  }
};

TEST_F(CreateArea, AnAreaThatCannotBeLinkedIsNotKept) {
  // A creator that is no linked system cannot be linked to the new area.
  core::UserRecord stranger = creator;
  stranger.user_addresses[0] = core::NodeAddress{2, 9999, 1, 0};
  core::AreaRecord made;
  ASSERT_EQ(core::areas_read(ctx), 0);
  ctx.flags.changed[core::kKindAreas] = false;
  EXPECT_EQ(toss::create_area(ctx, stranger.address(), "NEW.AREA", group, made, stranger, core::kStatusAutoAdded,
                              "", "Area von $USER$"),
            1);
  EXPECT_FALSE(core::find_area(ctx, "NEW.AREA"));
  EXPECT_FALSE(ctx.flags.changed[core::kKindAreas]);
  EXPECT_NE(messages.all().find("Kann Area \"NEW.AREA\" nicht erzeugen."), std::string::npos) << messages.all();

  // The linked system gets its area, and it is kept.
  EXPECT_EQ(toss::create_area(ctx, creator.address(), "NEW.AREA", group, made, creator, core::kStatusAutoAdded, "",
                              "Area von $USER$"),
            0);
  EXPECT_TRUE(core::find_area(ctx, "NEW.AREA"));
}

TEST_F(CreateArea, ANameLongerThanTheRecordHoldsIsRefused) {
  const std::string longest(49, 'L');
  const std::string too_long(50, 'L');
  core::AreaRecord made;
  EXPECT_EQ(toss::create_area(ctx, creator.address(), too_long, group, made, creator, 0, "", "x"), 1);
  EXPECT_NE(messages.all().find("Kann Area \"" + too_long + "\" nicht erzeugen: Name zu lang"), std::string::npos)
      << messages.all();
  EXPECT_FALSE(core::find_area(ctx, longest));
  EXPECT_EQ(toss::create_area(ctx, creator.address(), longest, group, made, creator, 0, "", "x"), 0);
  EXPECT_EQ(core::field_text(made.area_name), longest);
}

}  // namespace
